#include "ui/kit/painted/ColorSchemeBox.h"

#include "colour/ThemeSeed.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeOverride.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SelectIcon.h"
#include "ui/kit/painted/ContinuousShape.h"
#include "ui/kit/painted/Grid.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

constexpr double kMarkSize = 20;
constexpr double kMarkInset = 4;

// The three colours of a scheme laid out by a two-column grid and painted
// through a round clip: child widgets cannot be cut to a curve, so the
// tiles only hold the places and the swatch paints them.
class SchemeSwatch final : public QWidget {
public:
    explicit SchemeSwatch(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int side = static_cast<int>(ColorSchemeBox::kSwatch);
        setFixedSize(side, side);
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

// The eyedropper that marks the system's colour, in the card's corner.
class ColorizeMark final : public QWidget {
public:
    explicit ColorizeMark(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_listener = new ThemeListener(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, QRectF(rect()), QStringLiteral("colorize"),
            m_listener->theme().color(colour::Role::onSurfaceVariant));
    }

private:
    ThemeListener *m_listener;
};

// The card with the mark laid over it; the card fills the square.
class SchemeStack final : public QWidget {
public:
    SchemeStack(CommonCard *card, bool systemColour)
        : m_card(card)
    {
        m_card->setParent(this);
        if (systemColour) {
            m_mark = new ColorizeMark(this);
            m_mark->raise();
        }
    }

    QSize sizeHint() const override { return m_card->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_card->setGeometry(rect());
        if (m_mark != nullptr) {
            const int size = static_cast<int>(kMarkSize);
            const int inset = static_cast<int>(kMarkInset);
            m_mark->setGeometry(width() - inset - size, height() - inset - size, size, size);
        }
    }

private:
    CommonCard *m_card;
    QWidget *m_mark = nullptr;
};

QWidget *swatchContent(QWidget *swatch)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(content);
    const int padding = static_cast<int>(ColorSchemeBox::kPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addWidget(swatch, 0, Qt::AlignCenter);
    return content;
}

} // namespace

PrimaryColorBox::PrimaryColorBox(
    std::optional<QColor> primaryColor, QWidget *child, QWidget *parent, colour::SystemColourState system)
    : QWidget(parent)
    , m_primaryColor(primaryColor)
    , m_system(std::move(system))
    , m_child(child)
    , m_themed(new QWidget(this))
    , m_override(new ThemeOverride(m_themed, fallbackTheme()))
{
    if (!m_primaryColor) {
        // Asked here rather than at the first theme change, where nothing could catch it.
        m_system.requireAccentColor();
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_themed);
    auto *inner = new QVBoxLayout(m_themed);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_child);
    // Parts with a listener follow the override themselves; plain ones that
    // read themeOf() while painting only need a repaint.
    connect(m_override, &ThemeOverride::themeChanged, this, [this] {
        for (QWidget *widget : m_themed->findChildren<QWidget *>()) {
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
    // The system's seed is chosen as the window's is, past any configured colour.
    const colour::Argb seed = m_primaryColor
        ? m_primaryColor->rgba()
        : colour::chooseSeed(
            colour::SeedRequest {ambient.dark(), std::nullopt, true}, std::nullopt, m_system);
    const colour::ColorScheme generated = colour::makeScheme(
        seed | 0xFF000000u, ambient.scheme.variant, ambient.dark(), ambient.scheme.contrastLevel);
    Theme theme
        = buildClientTheme(generated, ambient.mode, ambient.textScale, ambient.text.bodyMedium().family);
    if (ambient.mode == ThemeMode::pureBlack) {
        theme.scheme = toPureBlack(theme.scheme);
    }
    m_override->setTheme(std::move(theme));
}

ColorSchemeBox::ColorSchemeBox(
    std::optional<QColor> primaryColor, bool isSelected, QWidget *parent, colour::SystemColourState system)
    : QWidget(parent)
    , m_swatch(new SchemeSwatch)
    , m_card(new CommonCard(model::CommonCardType::plain, swatchContent(m_swatch)))
{
    m_card->setSelectedOverlay(new SelectIcon);
    m_card->setSelected(isSelected);
    m_card->setOnPressed([this] { emit pressed(); });
    // Assistive technology hears a radio button whose checked state is the
    // owner's selection; a press alone never changes it.
    setAccessibleRole(m_card, QAccessible::RadioButton);
    m_card->setCheckable(true);
    m_card->setChecked(isSelected);
    connect(m_card, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked != m_card->isSelected()) {
            m_card->setChecked(m_card->isSelected());
        }
    });
    if (primaryColor) {
        m_card->setAccessibleName(primaryColor->name());
    } else {
        i18n::bindText(
            m_card, [](const i18n::AppLocalizations &l) { return l.systemColor(); },
            [card = m_card](const QString &text) { card->setAccessibleName(text); });
    }
    setFocusProxy(m_card);
    m_box = new PrimaryColorBox(
        primaryColor, new SchemeStack(m_card, !primaryColor.has_value()), this, std::move(system));
}

void ColorSchemeBox::setSelected(bool selected)
{
    m_card->setSelected(selected);
    m_card->setChecked(selected);
}

bool ColorSchemeBox::isSelected() const
{
    return m_card->isSelected();
}

QSize ColorSchemeBox::sizeHint() const
{
    const int side = static_cast<int>(kSwatch + 2 * kPadding);
    return {side, side};
}

void ColorSchemeBox::setEdge(int edge)
{
    const int swatch = std::max(0, edge - static_cast<int>(2 * kPadding));
    m_swatch->setFixedSize(swatch, swatch);
    setFixedSize(edge, edge);
}

void ColorSchemeBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Square, centred in whatever it is given.
    const int side = std::min(width(), height());
    m_box->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

} // namespace vantrel::ui::kit
