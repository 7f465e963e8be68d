#include "support/WidgetShot.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/EmojiText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/TooltipText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace vantrel::ui::kit;
using vantrel::colour::Role;

namespace {

const QStringList kIcons {QStringLiteral("home"), QStringLiteral("dashboard"), QStringLiteral("public"),
    QStringLiteral("settings"), QStringLiteral("expand_more"), QStringLiteral("close"),
    QStringLiteral("search"), QStringLiteral("bolt"), QStringLiteral("wifi"), QStringLiteral("vpn_key"),
    QStringLiteral("speed"), QStringLiteral("content_copy"), QStringLiteral("delete"), QStringLiteral("edit"),
    QStringLiteral("info"), QStringLiteral("language")};

// The type scale and the icon set on the theme's surface, each text role in
// its own style.
class TypeAndIconSheet final : public QWidget {
public:
    explicit TypeAndIconSheet(QWidget *parent)
        : QWidget(parent)
    {
        new ThemeListener(this, [this] {
            setMinimumHeight(static_cast<int>(sheetHeight(themeOf(this))));
            update();
        });
    }

    static double sheetHeight(const Theme &theme)
    {
        double height = 16;
        for (const TextStyle &style : theme.text.styles) {
            height += style.lineHeight + 4;
        }
        return height + 2 * 40 + 24;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = themeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.color(Role::surface));
        double y = 8;
        const QColor ink = theme.color(Role::onSurface);
        for (std::size_t i = 0; i < kTextRoleCount; ++i) {
            const auto role = static_cast<TextRole>(i);
            const TextStyle &style = theme.text[role];
            const QString label = QString::fromLatin1(textRoleName(role).data(), textRoleName(role).size())
                + QStringLiteral("  %1/%2").arg(style.size).arg(style.lineHeight);
            paintTextLine(painter, QRectF(16, y, width() - 32, style.lineHeight), style, label, ink);
            y += style.lineHeight + 4;
        }
        y += 8;
        for (const IconVariant variant : {IconVariant::filled, IconVariant::outlined}) {
            double x = 16;
            for (const QString &name : kIcons) {
                paintIcon(painter, QRectF(x, y, 24, 24), name, theme.color(Role::primary), variant);
                x += 36;
            }
            if (variant == IconVariant::filled) {
                paintDefaultTargetIcon(painter, QRectF(x, y, 24, 24), theme.color(Role::onSurfaceVariant));
            }
            y += 40;
        }
    }
};

class KitWindow final : public QWidget {
public:
    explicit KitWindow(const Theme &theme)
    {
        scope = new ThemeScope(this, theme);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        sheet = new TypeAndIconSheet(this);
        layout->addWidget(sheet);
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        chip = new CommonChip(QStringLiteral("Proxy chain"), vantrel::model::ChipType::action, row);
        chip->setAvatar(QStringLiteral("link"));
        removable = new CommonChip(QStringLiteral("keyword"), vantrel::model::ChipType::remove, row);
        rowLayout->addWidget(chip);
        rowLayout->addWidget(removable);
        rowLayout->addWidget(new EmojiText(QStringLiteral("Node \U0001F1FA\U0001F1F8 New York \U0001F680"),
            {}, 1, EmojiText::Overflow::ellipsis, row));
        rowLayout->addWidget(
            new TooltipText(QStringLiteral("A long group name that does not fit"), {}, row), 1);
        layout->addWidget(row);
        resize(720, static_cast<int>(TypeAndIconSheet::sheetHeight(theme)) + 60);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), scope->theme().color(Role::surface));
    }

    ThemeScope *scope;
    TypeAndIconSheet *sheet;
    CommonChip *chip;
    CommonChip *removable;
};

Theme themeFor(ThemeMode mode)
{
    const auto generated = vantrel::colour::makeScheme(
        0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, mode != ThemeMode::light);
    return buildClientTheme(generated, mode, 1.0);
}

QColor pixelAt(QWidget &widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

TEST(ThemeShotsTest, TypeSheetAndIconsRenderInLightAndDark)
{
    ASSERT_TRUE(loadKitFonts());
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::pureBlack}) {
        KitWindow window(themeFor(mode));
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit-type-icons-light")
            : mode == ThemeMode::dark                 ? QStringLiteral("kit-type-icons-dark")
                                                      : QStringLiteral("kit-type-icons-pure-black");
        const QString path = vantrel::test::saveWidgetShot(window, name);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(pixelAt(window, QPoint(2, 2)), window.scope->theme().color(Role::surface));
    }
}

TEST(ThemeShotsTest, ThemeChangeRepaintsTheSameWidgets)
{
    KitWindow window(themeFor(ThemeMode::light));
    window.show();
    const QPointer<CommonChip> chip = window.chip;
    const QPoint inside(chip->width() / 2, 2);
    const QColor lightChip = pixelAt(*chip, inside);
    EXPECT_EQ(lightChip, themeFor(ThemeMode::light).color(Role::surface));

    QSignalSpy changed(window.scope, &ThemeScope::themeChanged);
    window.scope->setTheme(themeFor(ThemeMode::dark));
    EXPECT_EQ(changed.size(), 1);
    ASSERT_FALSE(chip.isNull());
    EXPECT_EQ(window.chip, chip.data()) << "no widget was re-created";
    EXPECT_EQ(pixelAt(*chip, inside), themeFor(ThemeMode::dark).color(Role::surface));
    EXPECT_EQ(chip->chipStyle().content, themeFor(ThemeMode::dark).color(Role::onSurfaceVariant));

    // A larger text scale grows the chip through its style, not a new chip.
    const int before = chip->sizeHint().height();
    window.scope->setTheme(
        buildClientTheme(vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, true),
            ThemeMode::dark, 1.4));
    EXPECT_GT(chip->sizeHint().height(), before);
    EXPECT_DOUBLE_EQ(window.scope->measure().textScaleFactor(), 1.4);
    window.layout()->activate();
    window.resize(window.sizeHint().expandedTo(window.size()));
    vantrel::test::saveWidgetShot(window, QStringLiteral("kit-dark-scale-1.4"));

    // Setting the same theme again is not a change.
    window.scope->setTheme(window.scope->theme());
    EXPECT_EQ(changed.size(), 2);
}

TEST(ThemeShotsTest, ChipStatesShowTheirLayers)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        QWidget window;
        auto *scope = new ThemeScope(&window, themeFor(mode));
        auto *layout = new QHBoxLayout(&window);
        auto *plain = new CommonChip(QStringLiteral("Plain"), vantrel::model::ChipType::action, &window);
        auto *pressed = new CommonChip(QStringLiteral("Pressed"), vantrel::model::ChipType::action, &window);
        auto *disabled
            = new CommonChip(QStringLiteral("Disabled"), vantrel::model::ChipType::remove, &window);
        disabled->setEnabled(false);
        for (CommonChip *chip : {plain, pressed, disabled}) {
            layout->addWidget(chip);
        }
        window.show();
        layout->activate();

        // Press near the left end and let the ripple spread fully.
        const QPoint press(8, pressed->height() / 2);
        QTest::mousePress(pressed, Qt::LeftButton, {}, press);
        const auto animations = pressed->findChildren<QVariantAnimation *>();
        ASSERT_EQ(animations.size(), 1);
        animations.front()->setCurrentTime(animations.front()->duration() - 1);

        const QColor surface = scope->theme().color(Role::surface);
        const QColor far = pixelAt(*pressed, QPoint(pressed->width() - 6, 3));
        EXPECT_EQ(pixelAt(*plain, QPoint(plain->width() - 6, 3)), surface);
        EXPECT_NE(far, surface) << "the press layer covers the whole chip";
        vantrel::test::saveWidgetShot(window,
            mode == ThemeMode::light ? QStringLiteral("kit-chip-states-light")
                                     : QStringLiteral("kit-chip-states-dark"));
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, press);
    }
}

} // namespace
