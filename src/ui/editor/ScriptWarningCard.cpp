/*
 * Shows a tinted warning card that can be collapsed. The constructor builds a clickable header
 * above a details column; a click calls setExpanded, which shows or hides the details and swaps
 * the chevron. Texts fetch font and colour through callbacks given to EditorText, while the icons
 * get their colours from restyle, which runs at the end of construction and from the theme
 * listener. The card itself paints the backgrounds and borders, including the one behind the
 * support note.
 */
#include "ui/editor/ScriptWarningCard.h"

#include "i18n/LocalizedText.h"
#include "ui/editor/EditorText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/lists/IconGlyph.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel::ui::editor {

namespace {

constexpr double kRadius = 12;
// The suggestion's dark orange, the same in both brightnesses.
const QColor kSuggestionColour {0xe6, 0x51, 0x00};

QColor errorColour(const kit::Theme &theme)
{
    return theme.color(colour::Role::error);
}

// The pressable heading: the error icon, the title and a chevron.
class WarningHeader final : public QAbstractButton {
public:
    explicit WarningHeader(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Follows the row layout that ScriptWarningCard installs on the header; until then the hint is
    // an invalid size.
    QSize sizeHint() const override { return layout() != nullptr ? layout()->sizeHint() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined. The header draws
    // nothing of its own: its child widgets appear directly on the card's tint.
    void paintEvent(QPaintEvent *) override { }
};

// Makes a label whose text is bound to a localized string. The default QColor is invalid and
// selects the theme's error colour; a valid one, such as kSuggestionColour, is used unchanged in
// every theme.
EditorText *messageText(QWidget *parent, const i18n::TextOf &text, bool bold, bool small, QColor fixed = {})
{
    // The callbacks capture by value because the label can call them long after this function has
    // returned.
    auto *label = new EditorText(
        [bold, small](const kit::Theme &theme) {
            kit::TextStyle style = theme.text[small ? kit::TextRole::bodySmall : kit::TextRole::bodyMedium];
            return bold ? style.toBold() : style;
        },
        [fixed](const kit::Theme &theme) { return fixed.isValid() ? fixed : errorColour(theme); }, true,
        parent);
    i18n::bindText(label, text, [label](const QString &value) { label->setText(value); });
    return label;
}

} // namespace

// The two note icons and m_supportBox start without a parent. Qt gives them one when the layouts
// below are attached to a widget, so one that is created but not added would have no owner.
ScriptWarningCard::ScriptWarningCard(bool initiallyExpanded, QWidget *parent)
    : QWidget(parent)
    , m_expanded(initiallyExpanded)
    , m_header(new WarningHeader(this))
    , m_chevron(new kit::IconGlyph(QStringLiteral("expand_more"), 24, m_header))
    , m_details(new QWidget(this))
    , m_infoIcon(new kit::IconGlyph(QStringLiteral("info"), 16))
    , m_supportIcon(new kit::IconGlyph(QStringLiteral("support_agent"), 18))
    , m_supportBox(new QWidget)
    , m_listener(new kit::ThemeListener(this, [this] { restyle(); }))
{
    setObjectName(QStringLiteral("scriptWarningCard"));
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 12, 12, 12);
    headerRow->setSpacing(12);
    auto *errorIcon = new kit::IconGlyph(QStringLiteral("error"), 24);
    m_errorIcons.append(errorIcon);
    headerRow->addWidget(errorIcon);
    auto *title = new EditorText(
        [](const kit::Theme &theme) { return theme.text[kit::TextRole::titleMedium].toBold(); }, errorColour,
        false);
    i18n::bindText(
        title, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningTitle(); },
        [title, this](const QString &value) {
            title->setText(value);
            // The header button has no text of its own, so the title doubles as its name for
            // screen readers.
            m_header->setAccessibleName(value);
        });
    headerRow->addWidget(title, 1);
    headerRow->addWidget(m_chevron);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(16, 0, 16, 16);
    details->setSpacing(8);
    details->addWidget(messageText(
        m_details, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningDescription(); },
        false, false));
    details->addWidget(messageText(
        m_details, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningRisk(); }, true,
        false));
    details->addWidget(messageText(
        m_details, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningGuidance(); }, true,
        false));
    details->addWidget(new kit::Divider(Qt::Horizontal, m_details));
    auto *suggestion = new QHBoxLayout;
    suggestion->setSpacing(8);
    // This row layout belongs to no widget yet; the icon gets its parent when addLayout attaches
    // the row to the details.
    suggestion->addWidget(m_infoIcon, 0, Qt::AlignTop);
    suggestion->addWidget(
        messageText(
            m_details, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningSuggestion(); },
            false, true, kSuggestionColour),
        1);
    details->addLayout(suggestion);
    auto *support = new QHBoxLayout(m_supportBox);
    support->setContentsMargins(12, 8, 12, 8);
    support->setSpacing(8);
    support->addWidget(m_supportIcon, 0, Qt::AlignTop);
    auto *supportText
        = new EditorText([](const kit::Theme &theme) { return theme.text[kit::TextRole::bodySmall]; },
            [](const kit::Theme &theme) { return theme.color(colour::Role::onSurfaceVariant); }, true);
    i18n::bindText(
        supportText, [](const i18n::AppLocalizations &l) { return l.overrideScriptWarningSupport(); },
        [supportText](const QString &value) { supportText->setText(value); });
    support->addWidget(supportText, 1);
    m_supportBox->setAutoFillBackground(false);
    details->addWidget(m_supportBox);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_details);
    // m_expanded already holds this value, but the details and the chevron do not follow it yet.
    // An early return in setExpanded for an unchanged value would leave a card built collapsed
    // with its details showing.
    setExpanded(initiallyExpanded);
    // Comes last, when m_errorIcons has been filled.
    restyle();
}

void ScriptWarningCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_details->setVisible(expanded);
    m_chevron->setName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    // The details count towards the card's size only while shown, so the parent layout has to ask
    // again.
    updateGeometry();
}

void ScriptWarningCard::restyle()
{
    const kit::Theme &theme = m_listener->theme();
    for (kit::IconGlyph *icon : std::as_const(m_errorIcons)) {
        icon->setColor(errorColour(theme));
    }
    m_chevron->setColor(errorColour(theme));
    m_infoIcon->setColor(kSuggestionColour);
    m_supportIcon->setColor(theme.color(colour::Role::onSurfaceVariant));
    update();
}

// A parent paints before its children, so the tint and the note box drawn here lie beneath the
// texts and icons.
void ScriptWarningCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = errorColour(theme);
    // Fill and border are the same error colour at 8 and 60 percent, so the page behind shines
    // through both.
    fill.setAlphaF(0.08F);
    QColor border = errorColour(theme);
    border.setAlphaF(0.6F);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    // 0.75 is half of the 1.5 pen and keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    // A hidden support box still has a position and size, so without this check its box could be
    // painted on a collapsed card.
    if (m_details->isVisible()) {
        // The neutral note box inside the details.
        const QRect note(m_supportBox->mapTo(this, QPoint(0, 0)), m_supportBox->size());
        painter.setPen(QPen(theme.color(colour::Role::outlineVariant), 1));
        painter.setBrush(theme.color(colour::Role::surfaceContainer));
        painter.drawRoundedRect(QRectF(note).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
}

} // namespace vantrel::ui::editor
