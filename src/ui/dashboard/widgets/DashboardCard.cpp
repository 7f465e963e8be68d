/*
 * Builds the common frame of a dashboard card and keeps its height and inner margins in step with
 * the theme. The constructor wraps a body widget in a card, and subclasses fill the body's column
 * and may supply a function for its insets. Theme changes and new insets both end in applyTheme(),
 * which computes the sizes afresh. The free functions give colours and line heights from the
 * widget's theme scope, or work them out from its theme when there is none.
 */
#include "ui/dashboard/widgets/DashboardCard.h"

#include "ui/kit/CommonTheme.h"
#include "ui/kit/Measure.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/CardStyle.h"
#include "ui/kit/lists/CommonCard.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::dashboard {

double getWidgetHeight(int rows, const kit::Theme &theme)
{
    // Before scaling, one row gives 96 - 16 = 80 and two give 176. Zero rows would give -16, so
    // the result is held at 0.
    return theme.ap(std::max(rows * 96.0 - 16, 0.0));
}

QColor darken3PrimaryContainer(const QWidget *widget)
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(widget)) {
        return scope->common().darken3PrimaryContainer();
    }
    return kit::CommonTheme(kit::themeOf(widget)).darken3PrimaryContainer();
}

QColor darken2SecondaryContainer(const QWidget *widget)
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(widget)) {
        return scope->common().darken2SecondaryContainer();
    }
    return kit::CommonTheme(kit::themeOf(widget)).darken2SecondaryContainer();
}

double bodyMediumHeight(const QWidget *widget)
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(widget)) {
        return scope->measure().bodyMediumHeight();
    }
    // Without a scope the height is measured by laying out a single letter, limited to one line.
    return kit::layOutText(QStringLiteral("X"), kit::themeOf(widget).text.bodyMedium(), 1).height();
}

double titleMediumHeight(const QWidget *widget)
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(widget)) {
        return scope->measure().titleMediumHeight();
    }
    return kit::layOutText(QStringLiteral("X"), kit::themeOf(widget).text.titleMedium(), 1).height();
}

DashboardCard::DashboardCard(int rows, std::optional<CardHeading> heading, Press press, QWidget *parent)
    : QWidget(parent)
    , m_rows(rows)
    , m_body(new QWidget)
    , m_column(new QVBoxLayout(m_body))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_card = new kit::CommonCard(model::CommonCardType::plain, m_body);
    // A button keeps its own height; the card fills the height of its rows.
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (heading) {
        m_card->setInfo(kit::Info {heading->label(i18n::appLocalizations()), heading->iconName});
        // Later language changes reach the heading here; the label is left alone when the card has
        // no info header.
        i18n::bindText(this, heading->label, [this](const QString &text) {
            if (m_card->infoHeader() != nullptr) {
                m_card->infoHeader()->setLabel(text);
            }
        });
    }
    if (press == Press::feedbackOnly) {
        // An empty action makes the card take presses without doing anything; a subclass can
        // replace it through setOnPressed(). With Press::none no action is set here.
        m_card->setOnPressed([] {});
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_card);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_listener = new kit::ThemeListener(this, [this] { applyTheme(); });
    // Sets the height at once, without waiting for a theme change. No insets function exists yet
    // at this point, so the margins start at zero.
    applyTheme();
}

void DashboardCard::setInsets(std::function<QMarginsF(QMarginsF base)> insets)
{
    m_insets = std::move(insets);
    // Applied right away, so a subclass can call this from its constructor and have its margins in
    // place before the next theme change.
    applyTheme();
}

void DashboardCard::setOnPressed(std::function<void()> onPressed)
{
    m_card->setOnPressed(std::move(onPressed));
}

const kit::Theme &DashboardCard::theme() const
{
    // Looked up each time: when the card moves into a window, the listeners
    // of its parts may hear of the new theme before its own does.
    return kit::themeOf(this);
}

void DashboardCard::applyTheme()
{
    setFixedHeight(static_cast<int>(std::round(getWidgetHeight(m_rows, theme()))));
    const QMarginsF base = kit::baseInfoEdgeInsets(theme());
    // A card that never set insets gets zero margins, not the base ones.
    const QMarginsF in = m_insets ? m_insets(base) : QMarginsF();
    m_column->setContentsMargins(static_cast<int>(std::round(in.left())),
        static_cast<int>(std::round(in.top())), static_cast<int>(std::round(in.right())),
        static_cast<int>(std::round(in.bottom())));
}

} // namespace vantrel::ui::dashboard
