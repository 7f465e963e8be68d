#include "ui/panel/account/InviteParts.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::panel {

namespace {

constexpr double kInviteCardRadius = 16;
constexpr int kInviteCardPadding = 16;
constexpr int kInviteHeaderHeight = 36;
constexpr double kInviteTileRadius = 16;

QFont inviteFont(const QWidget *widget, double size, int weight)
{
    QFont font = kit::themeOf(widget).text.bodyMedium().font();
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QColor inviteAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

QColor inviteTileFill(const QColor &accent, const QColor &surface, bool dark)
{
    const double share = dark ? 0.18 : 0.10;
    return QColor::fromRgbF(static_cast<float>(accent.redF() * share + surface.redF() * (1 - share)),
        static_cast<float>(accent.greenF() * share + surface.greenF() * (1 - share)),
        static_cast<float>(accent.blueF() * share + surface.blueF() * (1 - share)));
}

InviteSectionCard::InviteSectionCard(QString iconName, i18n::TextOf title, QWidget *action, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(iconName))
    , m_content(new QVBoxLayout)
{
    i18n::bindText(this, std::move(title), [this](const QString &shown) {
        m_title = shown;
        update();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(
        kInviteCardPadding, kInviteCardPadding, kInviteCardPadding, kInviteCardPadding);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kInviteHeaderHeight + 12, 0, 0, 0);
    header->addStretch(1);
    if (action != nullptr) {
        header->addWidget(action, 0, Qt::AlignVCenter);
    }
    auto *headerBox = new QWidget;
    headerBox->setFixedHeight(kInviteHeaderHeight);
    headerBox->setLayout(header);
    column->addWidget(headerBox);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    column->addLayout(m_content);
    new kit::ThemeListener(this, [this] { update(); });
}

void InviteSectionCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(inviteAlpha(theme.color(colour::Role::outlineVariant), 0.5), 1));
    painter.setBrush(theme.color(colour::Role::surfaceContainer));
    painter.drawRoundedRect(box, kInviteCardRadius, kInviteCardRadius);

    const QRectF iconBox(kInviteCardPadding, kInviteCardPadding, kInviteHeaderHeight, kInviteHeaderHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inviteAlpha(theme.color(colour::Role::primary), 0.12));
    painter.drawRoundedRect(iconBox, 10, 10);
    kit::paintIcon(painter, iconBox.adjusted(8, 8, -8, -8), m_icon, theme.color(colour::Role::primary));

    painter.setFont(inviteFont(this, 16, 700));
    painter.setPen(theme.color(colour::Role::onSurface));
    const QRectF titleBox(iconBox.right() + 12, kInviteCardPadding,
        width() - iconBox.right() - 12 - kInviteCardPadding, kInviteHeaderHeight);
    const QString shown
        = QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, std::max(0.0, titleBox.width()));
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

InviteTile::InviteTile(
    QString iconName, i18n::TextOf label, colour::Role accent, bool accentValue, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(iconName))
    , m_accent(accent)
    , m_accentValue(accentValue)
{
    i18n::bindText(this, std::move(label), [this](const QString &shown) {
        m_label = shown;
        setAccessibleName(shown);
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new kit::ThemeListener(this, [this] { update(); });
}

void InviteTile::setValue(const QString &value)
{
    m_value = value;
    setAccessibleDescription(value);
    update();
}

QSize InviteTile::sizeHint() const
{
    return {140, 96};
}

void InviteTile::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QColor accent = theme.color(m_accent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(inviteAlpha(accent, 0.18), 1));
    painter.setBrush(inviteTileFill(accent, theme.color(colour::Role::surfaceContainerLow), theme.dark()));
    painter.drawRoundedRect(box, kInviteTileRadius, kInviteTileRadius);

    const double inner = width() - 28;
    const QColor labelColour = theme.color(colour::Role::onSurfaceVariant);
    kit::paintIcon(painter, QRectF(14, 14, 14, 14), m_icon, accent);
    painter.setFont(inviteFont(this, 11, 400));
    painter.setPen(labelColour);
    painter.drawText(QRectF(32, 12, std::max(0.0, inner - 18), 30),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_label);

    // Shrink the figure until it fits; never wrap it.
    double size = 20;
    QFont valueFont = inviteFont(this, size, 700);
    while (size > 8 && QFontMetricsF(valueFont).horizontalAdvance(m_value) > inner) {
        size -= 1;
        valueFont = inviteFont(this, size, 700);
    }
    painter.setFont(valueFont);
    painter.setPen(m_accentValue ? accent : theme.color(colour::Role::onSurface));
    painter.drawText(QRectF(14, height() - 14 - 28, inner, 28), Qt::AlignLeft | Qt::AlignVCenter, m_value);
}

InviteChip::InviteChip(QString iconName, i18n::TextOf text, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(iconName))
{
    // Spoken by its text (a button's name falls back to it).
    i18n::bindText(this, std::move(text), [this](const QString &shown) {
        setText(shown);
        updateGeometry();
    });
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    new kit::ThemeListener(this, [this] { update(); });
}

QSize InviteChip::sizeHint() const
{
    const QFontMetricsF metrics(inviteFont(this, 12, 600));
    return {qRound(metrics.horizontalAdvance(text()) + 16 + 16 + 6 + 4), 30};
}

void InviteChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void InviteChip::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QColor primary = theme.color(colour::Role::primary);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double dim = isEnabled() ? 1.0 : theme.states.disabled;
    const double overlay = isDown() ? 0.22 : (underMouse() || hasFocus()) ? 0.18 : 0.12;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(inviteAlpha(primary, overlay * dim));
    painter.setPen(hasFocus() ? QPen(primary, 1.5) : Qt::NoPen);
    painter.drawRoundedRect(box, height() / 2.0, height() / 2.0);
    const QColor content = inviteAlpha(primary, dim);
    kit::paintIcon(painter, QRectF(10, (height() - 16) / 2.0, 16, 16), m_icon, content);
    painter.setFont(inviteFont(this, 12, 600));
    painter.setPen(content);
    painter.drawText(QRectF(32, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

InviteCodeRow::InviteCodeRow(QString code, QString created, QWidget *parent)
    : QWidget(parent)
    , m_code(std::move(code))
    , m_created(std::move(created))
    , m_copy(new kit::IconButton(kit::IconButtonKind::filled, QStringLiteral("content_copy"), m_code, this))
{
    setAccessibleName(m_code);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { emit copyRequested(m_code); });
    new kit::ThemeListener(this, [this] { update(); });
}

QSize InviteCodeRow::sizeHint() const
{
    return {240, 64};
}

void InviteCodeRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize button = m_copy->sizeHint();
    m_copy->setGeometry(
        width() - 12 - button.width(), (height() - button.height()) / 2, button.width(), button.height());
}

void InviteCodeRow::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    const QColor primary = theme.color(colour::Role::primary);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(inviteAlpha(theme.color(colour::Role::outlineVariant), 0.5), 1));
    painter.setBrush(theme.color(colour::Role::surfaceContainerLow));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF iconBox(12, (height() - 36) / 2.0, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inviteAlpha(primary, 0.12));
    painter.drawRoundedRect(iconBox, 10, 10);
    kit::paintIcon(painter, iconBox.adjusted(8, 8, -8, -8), QStringLiteral("link"), primary);
    const double left = iconBox.right() + 12;
    const double room = std::max(0.0, m_copy->x() - 8 - left);
    painter.setFont(inviteFont(this, 16, 700));
    painter.setPen(theme.color(colour::Role::onSurface));
    painter.drawText(QRectF(left, height() / 2.0 - 22, room, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(m_code, Qt::ElideRight, room));
    painter.setFont(inviteFont(this, 12, 400));
    painter.setPen(theme.color(colour::Role::outline));
    painter.drawText(QRectF(left, height() / 2.0 + 2, room, 18), Qt::AlignLeft | Qt::AlignVCenter, m_created);
}

InviteText::InviteText(QString text, double size, colour::Role role, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_size(size)
    , m_role(role)
{
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    new kit::ThemeListener(this, [this] { update(); });
}

void InviteText::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QFont InviteText::font() const
{
    return inviteFont(this, m_size, m_weight);
}

QSize InviteText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {qRound(metrics.horizontalAdvance(m_text)) + 2, qRound(metrics.height()) + 2};
}

int InviteText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    return qRound(metrics.boundingRect(QRectF(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, m_text)
                      .height())
        + 2;
}

void InviteText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour.value_or(kit::themeOf(this).color(m_role)));
    painter.drawText(QRectF(rect()),
        (m_centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

} // namespace vantrel::ui::panel
