/*
 * Shows one of three states in a switcher: a progress indicator for no value, the "no network"
 * text for an empty string, and the address otherwise. Both the address listener and the language
 * binding lead to show(), which replaces the switcher's child only when it must change between
 * indicator and text.
 */
#include "ui/dashboard/widgets/IntranetIP.h"

#include "i18n/AppLocalizations.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::dashboard {

namespace {

const QString kIntranetProgressKey = QStringLiteral("progress");
const QString kIntranetAddressKey = QStringLiteral("address");

} // namespace

IntranetIP::IntranetIP(state::LocalIp &localIp, QWidget *parent)
    : DashboardCard(1,
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.intranetIP(); },
            QStringLiteral("devices")},
        Press::feedbackOnly, parent)
    , m_switcher(new kit::FadeThroughBox)
{
    setInsets([](QMarginsF base) { return QMarginsF(base.left(), 0, base.right(), base.bottom()); });
    // One text line plus 2 pixels, rounded up: a line of 20.3 gives 23. The fixed height keeps the
    // row steady while its content changes, and show() sizes the indicator from it, so it is set
    // before listening starts.
    m_switcher->setFixedHeight(static_cast<int>(std::ceil(bodyMediumHeight(this) + 2)));
    bodyLayout()->addStretch(1);
    bodyLayout()->addWidget(m_switcher);
    localIp.listen(
        this, [this](const std::optional<QString> *, const std::optional<QString> &now) { show(now); },
        state::Delivery::Immediate);
    // The passed text is ignored: running show() again with the stored address picks up the new
    // language if "no network" is showing and changes nothing else.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.noNetwork(); },
        [this](const QString &) { show(m_address); });
}

CardText *IntranetIP::addressText() const
{
    // The indicator's holder is a plain widget, so the cast gives null for it.
    return qobject_cast<CardText *>(m_switcher->child());
}

void IntranetIP::show(const std::optional<QString> &address)
{
    m_address = address;
    if (!address) {
        // A repeated missing address keeps the indicator that is already there.
        if (m_switcher->key() != kIntranetProgressKey) {
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(2, 2, 2, 2);
            auto *progress = new kit::CircularProgress;
            // Leaves room for the 2-pixel margins above and below: a height of 23 gives a side of
            // 19, and the side is never under 8.
            const int side = std::max(8, m_switcher->height() - 4);
            progress->setFixedSize(side, side);
            row->addWidget(progress);
            m_switcher->setChild(holder, kIntranetProgressKey);
        }
        return;
    }
    const QString text = address->isEmpty() ? i18n::appLocalizations().noNetwork() : *address;
    // One text following another is changed in place; a new label is made only when none is
    // showing under the address key.
    if (CardText *shown = addressText(); shown != nullptr && m_switcher->key() == kIntranetAddressKey) {
        shown->setText(text);
        return;
    }
    auto *label = new CardText(text, [](const kit::Theme &theme) {
        return theme.text.bodyMedium()
            .withColor(theme.color(colour::Role::onSurface))
            .toLight()
            .adjustSize(1);
    });
    m_switcher->setChild(label, kIntranetAddressKey);
}

} // namespace vantrel::ui::dashboard
