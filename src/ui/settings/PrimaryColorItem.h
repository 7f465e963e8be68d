#pragma once

#include "app/AppController.h"
#include "async/Clock.h"
#include "model/AppSettings.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVariantAnimation;

namespace vantrel::ui::kit {
class Button;
class ColorSchemeBox;
class IconButton;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

class ItemCard;

// Shrinks its child while a long press on it lasts and reports the long
// press; a plain tap passes through untouched.
class EffectGestureDetector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectGestureDetector)

public:
    static constexpr async::Duration kLongPressDelay {500};
    static constexpr double kPressedScale = 0.95;

    EffectGestureDetector(
        QWidget *child, async::Clock &clock, std::function<void()> onLongPress, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double scale() const { return m_scale; }
    // True once after the release that ends a long press, so that the
    // release is not also taken for a tap.
    bool takeLongPressRelease();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch(QWidget *widget);
    void animateScale(double target);
    void placeChild();

    QWidget *m_child;
    async::Clock &m_clock;
    std::function<void()> m_onLongPress;
    async::TimerHandle m_timer;
    bool m_longPressed = false;
    bool m_releasedLongPress = false;
    double m_scale = 1;
    QPointer<QVariantAnimation> m_animation;
};

// A tonal icon button whose icon has its own size and the primary colour:
// the add and delete buttons of the colour grid.
class SwatchIconButton;

// The theme colour: the system's colour and the saved colours as swatches
// to choose from, with adding (through the palette), deleting (after a long
// press), the scheme variant and a reset to the defaults.
class PrimaryColorItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrimaryColorItem)

public:
    static constexpr double kGridGap = 16;
    static constexpr double kMinEntryWidth = 96;
    static constexpr qint64 kDefaultPrimaryColor = 0xFF4A90E2;

    struct GridGeometry {
        int columns = 3;
        double entrySize = 0;
    };
    // Columns and the side of each square entry for a grid this wide.
    static GridGeometry gridGeometry(double width);

    PrimaryColorItem(app::AppController &controller, async::Clock &clock, QWidget *parent = nullptr);

    // The swatches: the system entry first, then the saved colours.
    QList<kit::ColorSchemeBox *> entries() const;
    QList<EffectGestureDetector *> detectors() const { return m_detectors; }
    QWidget *grid() const { return m_grid; }
    QAbstractButton *addButton() const;
    QAbstractButton *deleteButton() const;
    kit::Button *variantButton() const { return m_variant; }
    kit::IconButton *resetButton() const { return m_reset; }
    kit::Button *cancelButton() const { return m_cancel; }
    ItemCard *card() const { return m_card; }

    bool inDeleteMode() const { return m_marked.has_value(); }
    std::optional<qint64> marked() const { return m_marked; }

    // Whether the theme colour settings differ from the defaults.
    static bool differsFromDefaults(const model::ThemeProps &props);

private:
    void followTheme(const model::ThemeProps &props);
    void rebuildEntries(const model::ThemeProps &props);
    void refreshState();
    void tapEntry(std::optional<qint64> colour);
    void longPressEntry(std::optional<qint64> colour);
    void setMarked(std::optional<qint64> colour);
    void placeGrid();
    QCoro::Task<void> handleAdd();
    QCoro::Task<void> handleDel();
    QCoro::Task<void> handleReset();
    QCoro::Task<void> handleChangeSchemeVariant();
    void updateTheme(const std::function<void(model::ThemeProps &)> &change);

    friend class PrimaryColorGrid;

    app::AppController &m_controller;
    async::Clock &m_clock;
    ItemCard *m_card = nullptr;
    QWidget *m_grid = nullptr;
    kit::Button *m_variant = nullptr;
    kit::IconButton *m_reset = nullptr;
    kit::Button *m_cancel = nullptr;
    SwatchIconButton *m_add = nullptr;
    SwatchIconButton *m_delete = nullptr;
    std::vector<std::optional<qint64>> m_colours;
    QList<EffectGestureDetector *> m_detectors;
    std::optional<qint64> m_marked;
};

} // namespace vantrel::ui::settings
