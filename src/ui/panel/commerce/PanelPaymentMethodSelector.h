#pragma once

#include "panel/records/PanelRecords.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vantrel::panel {
class PanelImageCache;
}

namespace vantrel::ui::kit {
class Radio;
class RadioGroup;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// One method's card: radio, bold name and icon. The whole card picks the method.
class PaymentMethodTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentMethodTile)

public:
    PaymentMethodTile(vantrel::panel::PanelImageCache &images, const vantrel::panel::PaymentMethod &method,
        kit::RadioGroup &group, QMargins contentPadding, QWidget *parent = nullptr);

    const vantrel::panel::PaymentMethod &method() const { return m_method; }
    kit::Radio *radio() const { return m_radio; }
    // The card asks the panel's image cache only for a non-blank icon URL.
    bool requestsIcon() const { return m_requestsIcon; }
    void setChosen(bool chosen, bool showUnselectedBorder);

signals:
    void picked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    vantrel::panel::PaymentMethod m_method;
    kit::Radio *m_radio;
    bool m_requestsIcon = false;
    bool m_chosen = false;
    bool m_showUnselectedBorder = false;
    kit::ThemeListener *m_listener;
};

// The single choice among the panel's payment methods. It keeps no choice of its own: the host
// keeps the chosen method and hands it back; methods are matched by id, so a reloaded copy of
// the chosen one stays chosen.
class PanelPaymentMethodSelector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelPaymentMethodSelector)

public:
    static constexpr double kMaxHeightFactor = 0.48;

    struct Options {
        // A list of limited height that scrolls by itself, else a plain column.
        bool scrollable = false;
        bool showUnselectedBorder = false;
        int margin = 8;
        QMargins contentPadding {16, 4, 16, 4};
    };

    PanelPaymentMethodSelector(
        vantrel::panel::PanelImageCache &images, Options options, QWidget *parent = nullptr);

    void setMethods(const QList<vantrel::panel::PaymentMethod> &methods,
        const std::optional<vantrel::panel::PaymentMethod> &selected);
    void setSelected(const std::optional<vantrel::panel::PaymentMethod> &selected);

    QList<PaymentMethodTile *> tiles() const { return m_tiles; }
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const vantrel::panel::PaymentMethod &method);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int maxScrollHeight() const;
    void fitScroll();

    vantrel::panel::PanelImageCache &m_images;
    Options m_options;
    kit::RadioGroup *m_group;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QScrollArea *m_scroll = nullptr;
    QList<PaymentMethodTile *> m_tiles;
    std::optional<qint64> m_selectedId;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace vantrel::ui::panel
