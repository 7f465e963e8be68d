#pragma once

#include "model/AppSettings.h"
#include "ui/panel/auth/AuthContext.h"
#include "ui/panel/common/ApiRouteStatus.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QLocale>
#include <QPointer>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace vantrel::ui::kit {
class ThemeListener;
class ColorHolder;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// The white plate behind the header's glyphs, brighter under the pointer and while pressed.
// It only paints: the button that holds it decides what a press does.
class AuthHoverAwareButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthHoverAwareButton)

public:
    static constexpr int kMinTarget = 44;
    static constexpr int kFadeMs = 200;

    AuthHoverAwareButton(QString icon, double radius, QMargins padding, QWidget *parent = nullptr);

    bool highlighted() const { return m_hovered || m_pressed; }
    // The plate's white share now: 0.10 at rest, 0.20 highlighted.
    double plateAlpha() const { return m_alpha; }
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // The whole plate's opacity (the support button dims it while opening).
    void setPlateOpacity(double opacity);
    double plateOpacity() const { return m_opacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QRectF plateRect() const;
    QSizeF plateSize() const;
    // The white glyph in its 18 x 18 box on the plate.
    virtual void paintGlyph(QPainter &painter, const QRectF &box) const;

private:
    void follow();

    QString m_icon;
    QString m_label;
    double m_radius;
    QMargins m_padding;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_alpha = 0.10;
    double m_opacity = 1.0;
    bool m_keyboardFocus = false;
    QPointer<QVariantAnimation> m_fade;
};

// Opens the support chat; a second press while it opens is ignored, and the plate dims.
class AuthOnlineSupportButton final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthOnlineSupportButton)

public:
    static constexpr double kSheetWidth = 700;
    AuthOnlineSupportButton(AuthScreenContext::OpenSupport open, vantrel::panel::ChatType chatType,
        QString chatLink, QWidget *parent = nullptr);

    bool opening() const { return m_opening; }
    void setLink(vantrel::panel::ChatType chatType, const QString &chatLink);
    QCoro::Task<void> openSupport();

private:
    void setOpening(bool opening);

    AuthScreenContext::OpenSupport m_open;
    vantrel::panel::ChatType m_chatType;
    QString m_chatLink;
    bool m_opening = false;
};

// The compact band's globe: its tooltip and a press tell how the panel is reached now.
class AuthMobileApiStatusButton final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMobileApiStatusButton)

public:
    AuthMobileApiStatusButton(kit::SnackBarHost *snackBars, QWidget *parent = nullptr);
    void setSnapshot(const ApiRouteStatusSnapshot &snapshot);
    QString label() const;

private:
    void refresh();

    kit::SnackBarHost *m_snackBars;
    ApiRouteStatusSnapshot m_snapshot;
};

// Back to the page below; nothing on the first page.
class AuthMobileBackButton final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMobileBackButton)

public:
    explicit AuthMobileBackButton(QWidget *parent = nullptr);
};

// The compact band's configuration refresh: its glyph turns while the configuration loads.
class AuthMobileConfigRefreshButton final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMobileConfigRefreshButton)

public:
    explicit AuthMobileConfigRefreshButton(QVariantAnimation *spin, QWidget *parent = nullptr);

protected:
    void paintGlyph(QPainter &painter, const QRectF &box) const override;

private:
    QVariantAnimation *m_spin;
};

// The seven interface languages, in menu order, with their fixed labels.
struct AuthLocaleEntry {
    const char *code;
    const char *label;
};
const std::array<AuthLocaleEntry, 7> &authLocaleEntries();
QString authLocaleLabel(const QString &code);
QString normalizeAuthLocaleCode(const QLocale &locale);
// The saved locale when it is one of the seven, else the interface's own.
QString resolveAuthLocaleCode(const std::optional<QString> &savedLocale);
void applyAuthLocale(app::AppController &controller, state::StateRoot &root, const QString &code);

// The language menu's button; wide layouts show the current language's label beside the icon.
class AuthLanguageButton final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthLanguageButton)

public:
    AuthLanguageButton(
        app::AppController &controller, state::StateRoot &root, bool showLabel, QWidget *parent = nullptr);
    QString currentCode() const;
    void openMenu();

private:
    void refresh();

    app::AppController &m_controller;
    state::StateRoot &m_root;
    bool m_showLabel;
};

enum class AuthThemeMenuAction { system, light, dark, pureBlack, themeColor };
QString authThemeMenuActionName(AuthThemeMenuAction action);

struct AuthThemeMenuOption {
    AuthThemeMenuAction action;
    bool selected;
    bool enabled;
    bool operator==(const AuthThemeMenuOption &) const = default;
};
QList<AuthThemeMenuOption> resolveAuthThemeMenuOptions(
    bool isDark, bool pureBlack, model::ThemeMode themeMode);
QString authThemeMenuActionLabel(AuthThemeMenuAction action);
QCoro::Task<void> applyAuthThemeMenuAction(QWidget *context, app::AppController &controller,
    state::StateRoot &root, AuthThemeMenuAction action, bool isDark, bool pureBlack);

// The theme menu's button: modes, pure black, and the theme-colour dialog.
class AuthThemePopupMenu final : public AuthHoverAwareButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthThemePopupMenu)

public:
    AuthThemePopupMenu(app::AppController &controller, state::StateRoot &root, QWidget *parent = nullptr);
    void openMenu();

private:
    app::AppController &m_controller;
    state::StateRoot &m_root;
};

// One row of the header menus: 48 high, the check mark (or a switch) at the end.
class AuthMenuItem final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMenuItem)

public:
    static constexpr int kHeight = 48;
    enum class Trail { check, toggle };
    AuthMenuItem(QString icon, QString label, bool selected, Trail trail, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
    Trail m_trail;
    kit::ThemeListener *m_listener;
};

// The surface of a header menu: its rows, walked with the arrows and chosen with Enter.
class AuthMenuPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMenuPanel)

public:
    explicit AuthMenuPanel(QWidget *parent = nullptr);
    // A row; choosing it closes the menu first, then runs `chosen`.
    AuthMenuItem *addItem(AuthMenuItem *item, std::function<void()> chosen);
    void addDivider();
    QList<AuthMenuItem *> items() const { return m_items; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<AuthMenuItem *> m_items;
    kit::ThemeListener *m_listener;
};

// The default theme colours that Reset restores.
model::ThemeProps authDefaultThemeColors(const model::ThemeProps &keep);
bool authThemeColorsAreDefault(const model::ThemeProps &props);
// A picked colour as stored: always opaque.
qint64 authOpaqueColor(qint64 argb);

// The theme-colour dialog; completes when it closes.
QCoro::Task<void> showAuthThemeColorDialog(
    QWidget *context, app::AppController &controller, state::StateRoot &root);

// The colour picker with its live preview; closes with the colour as 32-bit ARGB.
class AuthPaletteDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPaletteDialog)

public:
    explicit AuthPaletteDialog(QWidget *parent = nullptr);
    kit::ColorHolder &holder() const { return *m_holder; }
    QWidget *dialog() const { return m_dialog; }

private:
    kit::ColorHolder *m_holder;
    QWidget *m_dialog;
};

} // namespace vantrel::ui::panel
