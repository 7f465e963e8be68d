#pragma once

#include "app/AppController.h"
#include "async/Clock.h"
#include "i18n/LocalizedText.h"
#include "model/AppSettings.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace vantrel::ui::kit {
class ActivateBox;
class CommonCard;
class DisabledMask;
class InfoHeader;
class ListItem;
class Slider;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

class PrimaryColorItem;

// A titled section of the theme page: its header, with the section's
// actions at the end, 16 above the content.
class ItemCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemCard)

public:
    ItemCard(i18n::TextOf label, const QString &iconName, QWidget *child, QList<QWidget *> actions = {},
        QWidget *parent = nullptr);

    kit::InfoHeader *header() const { return m_header; }
    QWidget *child() const { return m_child; }

private:
    kit::InfoHeader *m_header;
    QWidget *m_child;
};

// The theme page: theme mode, theme colour, pure black and text scaling.
// Every control stores into the theme settings at once; the window follows.
class ThemeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeView)

public:
    static constexpr double kMinTextScale = 0.8;
    static constexpr double kMaxTextScale = 1.4;

    ThemeView(app::AppController &controller, async::Clock &clock, QWidget *parent = nullptr);

    // The mode cards: auto, light, dark.
    QList<kit::CommonCard *> modeCards() const { return m_modeCards; }
    PrimaryColorItem *primaryColorItem() const { return m_primaryColor; }
    kit::ListItem *pureBlackRow() const { return m_pureBlack; }
    kit::ListItem *textScaleRow() const { return m_textScale; }
    kit::Slider *slider() const { return m_slider; }
    kit::ActivateBox *sliderGate() const { return m_gate; }
    kit::DisabledMask *sliderMask() const { return m_mask; }
    QLabel *percentLabel() const { return m_percent; }

    // The factor as shown beside the slider: "123%" for 1.234.
    static QString percentText(double scale);

private:
    QWidget *buildThemeModeItem();
    QWidget *buildPureBlackItem();
    QWidget *buildTextScaleItem();
    void follow(const model::ThemeProps &props);
    void updateTheme(const std::function<void(model::ThemeProps &)> &change);

    app::AppController &m_controller;
    QList<kit::CommonCard *> m_modeCards;
    PrimaryColorItem *m_primaryColor = nullptr;
    kit::ListItem *m_pureBlack = nullptr;
    kit::ListItem *m_textScale = nullptr;
    kit::Slider *m_slider = nullptr;
    kit::ActivateBox *m_gate = nullptr;
    kit::DisabledMask *m_mask = nullptr;
    QLabel *m_percent = nullptr;
    bool m_following = false;
};

} // namespace vantrel::ui::settings
