#include "ui/kit/painted/ColorSchemeBox.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeOverride.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/painted/ContinuousShape.h"
#include "ui/kit/painted/Grid.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr double kCardRadius = 12;
constexpr double kMarkSize = 20;
constexpr double kMarkInset = 4;
constexpr double kSelectMark = 24;

// The three colours of a scheme laid out by a two-column grid and painted
// through a round clip: child widgets cannot be cut to a curve, so the
// tiles only hold the places and the swatch paints them.
class SchemeSwatch final : public QWidget {
public:
    explicit SchemeSwatch(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *grid = new Grid(this, 2);
        for (int i = 0; i < 3; ++i) {
            auto *tile = new QWidget(this);
            tile->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_tiles[i] = tile;
            grid->addItem(GridItem {tile, 1, i == 0 ? std::optional<int>(2) : std::optional<int>(1)});
        }
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
            update();
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = themeOf(this);
        const colour::Role roles[] = {colour::Role::primary, colour::Role::secondary, colour::Role::tertiary};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height());
        painter.setClipPath(continuousRoundedRect(QRectF(0, 0, side, side), side / 2));
        for (int i = 0; i < 3; ++i) {
            painter.fillRect(m_tiles[i]->geometry(), theme.color(roles[i]));
        }
    }

private:
    QWidget *m_tiles[3] {};
};

// The marks over the swatch: the check of the chosen scheme in the middle
// and, for the system's colour, the eyedropper in the corner.
class SchemeMarks final : public QWidget {
public:
    explicit SchemeMarks(ColorSchemeBox *box, bool systemColour)
        : QWidget(box)
        , m_box(box)
        , m_systemColour(systemColour)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = themeOf(m_box);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_box->isSelected()) {
            QRectF mark(0, 0, kSelectMark, kSelectMark);
            mark.moveCenter(QRectF(rect()).center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.color(colour::Role::primary));
            painter.drawEllipse(mark);
            paintIcon(painter, mark.adjusted(4, 4, -4, -4), QStringLiteral("check"),
                theme.color(colour::Role::onPrimary));
        }
        if (m_systemColour) {
            const QRectF corner(
                width() - kMarkInset - kMarkSize, height() - kMarkInset - kMarkSize, kMarkSize, kMarkSize);
            paintIcon(
                painter, corner, QStringLiteral("colorize"), theme.color(colour::Role::onSurfaceVariant));
        }
    }

private:
    ColorSchemeBox *m_box;
    bool m_systemColour;
};

} // namespace

PrimaryColorBox::PrimaryColorBox(
    std::optional<QColor> primaryColor, QWidget *child, QWidget *parent, QColor systemColor)
    : QWidget(parent)
    , m_primaryColor(primaryColor)
    , m_systemColor(systemColor)
    , m_child(child)
    , m_override(new ThemeOverride(this, fallbackTheme()))
{
    m_child->setParent(this);
    connect(m_override, &ThemeOverride::themeChanged, this, [this] {
        for (QWidget *widget : findChildren<QWidget *>()) {
            widget->update();
        }
    });
    m_listener = new ThemeListener(this, [this] { rebuild(); });
    rebuild();
}

void PrimaryColorBox::rebuild()
{
    // The ambient theme gives brightness, variant and text; only the seed
    // is replaced.
    if (m_listener == nullptr) {
        return; // the listener reports while it is being made
    }
    const Theme &ambient = m_listener->theme();
    const QColor seed = m_primaryColor.value_or(m_systemColor);
    const colour::ColorScheme generated = colour::makeScheme(
        seed.rgba() | 0xFF000000u, ambient.scheme.variant, ambient.dark(), ambient.scheme.contrastLevel);
    Theme theme
        = buildClientTheme(generated, ambient.mode, ambient.textScale, ambient.text.bodyMedium().family);
    if (ambient.mode == ThemeMode::pureBlack) {
        theme.scheme = toPureBlack(theme.scheme);
    }
    m_override->setTheme(std::move(theme));
}

void PrimaryColorBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
}

ColorSchemeBox::ColorSchemeBox(
    std::optional<QColor> primaryColor, bool isSelected, QWidget *parent, QColor systemColor)
    : QAbstractButton(parent)
    , m_primaryColor(primaryColor)
    , m_selected(isSelected)
    , m_swatch(new SchemeSwatch)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    setAccessibleRole(this, QAccessible::RadioButton);
    setCheckable(true);
    setChecked(isSelected);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    if (primaryColor) {
        setAccessibleName(primaryColor->name());
    } else {
        setAccessibleName(tr("System colour"));
    }
    m_box = new PrimaryColorBox(primaryColor, m_swatch, this, systemColor);
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marks = new SchemeMarks(this, !primaryColor.has_value());
    m_marks->raise();
}

void ColorSchemeBox::setSelected(bool selected)
{
    m_selected = selected;
    setChecked(selected);
    update();
    m_marks->update();
}

QSize ColorSchemeBox::sizeHint() const
{
    const int side = static_cast<int>(kSwatch + 2 * kPadding);
    return {side, side};
}

void ColorSchemeBox::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const double side = std::min(width(), height());
    QRectF swatch(0, 0, kSwatch, kSwatch);
    swatch.moveCenter(QPointF(side / 2, side / 2));
    m_box->setGeometry(swatch.toRect());
    m_marks->setGeometry(0, 0, static_cast<int>(side), static_cast<int>(side));
}

void ColorSchemeBox::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF card(0.5, 0.5, side - 1, side - 1);
    const QPainterPath shape = continuousRoundedRect(card, kCardRadius);
    painter.fillPath(
        shape, theme.color(m_selected ? colour::Role::secondaryContainer : colour::Role::surfaceContainer));
    if (underMouse() || isDown()) {
        QColor layer = theme.color(colour::Role::onSurface);
        layer.setAlphaF(static_cast<float>(isDown() ? theme.states.press : theme.states.hover));
        painter.fillPath(shape, layer);
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(colour::Role::primary), 2));
        painter.drawPath(continuousRoundedRect(card.adjusted(1, 1, -1, -1), kCardRadius - 1));
    }
}

} // namespace vantrel::ui::kit
