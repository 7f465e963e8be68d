#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/panel/common/PanelLabel.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace vantrel::i18n {
class AppLocalizations;
}

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

using AccountIcon = PanelIcon;

// A labelled button of the account screens whose look starts from a kit kind and is then
// adjusted; while busy it is disabled and a small ring turns in place of its icon.
class AccountButton final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountButton)

public:
    using StyleAdjust = std::function<void(kit::ButtonStyle &style, const kit::Theme &theme)>;

    AccountButton(kit::ButtonKind kind, const QString &label, QWidget *parent = nullptr);

    void setStyleAdjust(StyleAdjust adjust);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    kit::ButtonStyle style() const override;

protected:
    QString shownIcon() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    kit::ButtonKind m_kind;
    StyleAdjust m_adjust;
    bool m_busy = false;
    QVariantAnimation *m_spin;
};

// The account screens' snack bars: a hint replaces the one on show, so the latest answer is
// the one read; a failure sits on the material palette's red; a success in the success tone.
PanelSnackBarOptions accountHintSnack();
PanelSnackBarOptions accountErrorSnack();
PanelSnackBarOptions accountSuccessSnack();

// The refusal the account state recorded, as shown: the panel's own text unchanged, an error key
// as its localised message; when nothing was recorded, the fallback or else the unknown error.
QString accountStateErrorText(const i18n::AppLocalizations &texts, const std::optional<QString> &error,
    const std::optional<QString> &fallback = std::nullopt);

// A frameless vertical scroll area over the content, letting the page's surface show through.
QScrollArea *accountScrollArea(QWidget *content);

// The password field's hidden characters are dots ("•") whatever the platform's style.
void useDotPasswordCharacter(QWidget *lineEdit);

} // namespace vantrel::ui::panel
