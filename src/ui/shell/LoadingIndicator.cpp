/*
 * Shows a sliding busy card while the loading flag and the narrow-view flag are both set. A change
 * of either flag runs follow(), which animates m_shown between 0 and 1; applyGeometry() turns that
 * fraction, the row given to place() and the measured text into the card's position. Text and
 * theme changes run applyGeometry() again, because both can alter the width. The star is a child
 * widget, so paintEvent() draws just the card and its label.
 */
#include "ui/shell/LoadingIndicator.h"

#include "i18n/LocalizedText.h"
#include "state/RunTimeStates.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

constexpr int kTextGap = 12;

} // namespace

LoadingIndicator::LoadingIndicator(state::RunTimeStates &runTime, QWidget *parent)
    : QWidget(parent)
    , m_runTime(runTime)
    , m_star(new kit::CommonCircleLoading(this))
    , m_listener(new kit::ThemeListener(this, [this] {
        applyGeometry();
        update();
    }))
{
    setObjectName(QStringLiteral("loadingIndicator"));
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.loading(); },
        [this](const QString &text) {
            m_text = text;
            setAccessibleName(text);
            applyGeometry();
            update();
        });
    runTime.loadingProvider().listen(this, [this](const bool *, const bool &) { follow(); });
    runTime.isMobileViewProvider().listen(this, [this](const bool *, const bool &) { follow(); });
    hide();
    // Picks up flags that were already set before the listeners were attached; if the card is not
    // wanted, this returns early and it stays hidden.
    follow();
}

void LoadingIndicator::follow()
{
    const bool wanted = m_runTime.loadingProvider().value() && m_runTime.isMobileViewProvider().value();
    if (wanted == m_wanted) {
        return;
    }
    m_wanted = wanted;
    // Starting from the current fraction keeps a reversal from jumping: a card caught at 0.4 on
    // its way in leaves from 0.4 down to 0, with the full slide duration.
    const double from = m_shown;
    const double to = wanted ? 1 : 0;
    if (wanted) {
        show();
    }
    kit::motion::animate(this, kit::motion::Duration(kSlideMs),
        wanted ? kit::motion::standardDecelerate() : kit::motion::standardAccelerate(),
        [this, from, to](double t) {
            m_shown = from + (to - from) * t;
            applyGeometry();
            // Hides only when the card is still unwanted, so a slide that ends after the flags
            // came back does not take the card away.
            if (t >= 1 && !m_wanted) {
                hide();
            }
        });
    // Sent when the wanted state flips, at the start of the slide and not at its end.
    emit shownChanged();
}

void LoadingIndicator::place(const QRect &row)
{
    m_row = row;
    applyGeometry();
}

// With a text 70 wide the card is 2 * 14 + 32 + 12 + 70 = 142. In a row from 0 to 400 it rests at
// x = 258; its travel is 156, so it stands at 336 when half shown and at 414, past the row's end,
// when m_shown is 0. A row narrower than the card caps the width, and before place() the empty row
// makes it 0.
void LoadingIndicator::applyGeometry()
{
    const kit::TextStyle style = m_listener->theme().text.bodyMedium();
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(m_text)));
    const int width = std::min(m_row.width(), 2 * kPadding + kStar + kTextGap + textWidth);
    // Slides from past the end side of the window into its place.
    const int travel = width + kPadding;
    // QRect::right() is the last pixel inside the row, hence the + 1 to get its outer edge.
    const int x = m_row.right() + 1 - width + static_cast<int>(std::lround((1 - m_shown) * travel));
    setGeometry(x, m_row.top(), width, kHeight);
    m_star->setGeometry(kPadding, (kHeight - kStar) / 2, kStar, kStar);
}

void LoadingIndicator::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = theme.color(Role::outlineVariant);
    outline.setAlphaF(0.6F);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(theme.color(Role::surfaceContainerLow));
    // The half-pixel inset centres the 1 wide outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(card, theme.shapes.card, theme.shapes.card);
    // Must match the sum in applyGeometry(): text starts at 14 + 32 + 12 = 58, and what remains
    // before the end padding is the measured text width.
    const double textLeft = kPadding + kStar + kTextGap;
    kit::paintTextLine(painter, QRectF(textLeft, 0, width() - textLeft - kPadding, height()),
        theme.text.bodyMedium(), m_text, theme.color(Role::onSurface));
}

} // namespace vantrel::ui::shell
