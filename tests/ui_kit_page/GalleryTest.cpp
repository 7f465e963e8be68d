// Pictures of every part of the page kit in its states, light and dark,
// saved as kit4-<part>-<mode>.png under the test artefacts for a look.

#include "PageTestSupport.h"
#include "async/VirtualClock.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/lists/SelectIcon.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/lists/SubscriptionInfoView.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/InputPages.h"
#include "ui/kit/page/SmallParts.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/kit/states/Skeleton.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace vantrel;
using namespace vantrel::ui::kit;
using colour::Role;

namespace {

// A themed window whose background is the theme's surface.
class ShotWindow final : public QWidget {
public:
    // Sets up theme and text colour before anything is put in the window. Child labels inherit
    // WindowText from here, so plain QLabels are drawn in onSurface and stay readable in both
    // modes.
    ShotWindow(ThemeMode mode, QSize size)
    {
        loadKitFonts();
        scope = new ThemeScope(this, test::pageTheme(mode));
        scope->setReducedMotion(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, scope->theme().color(Role::onSurface));
        setPalette(palette);
        resize(size);
    }

    ThemeScope *scope;

protected:
    // Fills the whole window, so that parts which paint no background of their own stand on the
    // theme's surface in the picture.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), scope->theme().color(Role::surface));
    }
};

// Each test runs once per theme mode and builds its widgets from the mode in GetParam(). The
// pictures are not compared with anything; a test fails when one can't be saved or a check on the
// way fails.
class KitGallery : public ::testing::TestWithParam<ThemeMode> {
protected:
    // Shows the widget and lets layout and animations finish before it is grabbed, as a picture
    // taken sooner could catch them half way. The mode is part of the file name, so the light and
    // dark runs don't overwrite each other.
    void shot(QWidget &widget, const QString &name)
    {
        widget.show();
        QCoreApplication::processEvents();
        test::finishAnimations(widget);
        QCoreApplication::processEvents();
        const QString path = test::saveWidgetShot(
            widget, QStringLiteral("kit4-") + name + QLatin1Char('-') + test::modeText(GetParam()));
        // An expectation rather than an assertion, so the pictures that follow in the same test
        // are still taken.
        EXPECT_FALSE(path.isEmpty());
    }

    // No gallery test advances it, so timers that run on it don't fire while a picture is being
    // made. As a member of the fixture it outlives the windows built in the test bodies.
    async::VirtualClock clock;
};

// Builds a window with one scaffold: kind 0 is the normal bar, 1 the search and 2 the edit mode
// with two entries counted. The caller owns the returned window, and the clock must outlive it.
QWidget *scaffoldPage(ThemeMode mode, async::Clock &clock, int kind)
{
    auto *window = new ShotWindow(mode, QSize(520, 360));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    ScaffoldProps props;
    props.title = QStringLiteral("Connections");
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    for (int i = 0; i < 3; ++i) {
        ListItemProps row;
        row.title = QStringLiteral("example-%1.com:443").arg(i);
        row.subtitle = QStringLiteral("DIRECT · 12 KB");
        row.leadingIcon = QStringLiteral("public");
        rows->addWidget(new ListItem(row));
    }
    rows->addStretch(1);
    props.body = body;
    props.actions
        = {new IconButton(IconButtonKind::standard, QStringLiteral("delete_sweep"), QStringLiteral("Clear"))};
    props.floatingActionButton = new Fab(QStringLiteral("add"), QStringLiteral("Add"));
    // The search state is passed for all three kinds, but only kind 1 sets a query, which is what
    // opens the search field.
    viewstate::AppBarSearchState search;
    search.autoAddSearch = true;
    if (kind == 1) {
        search.query = QString();
    }
    props.searchState = search;
    if (kind == 2) {
        viewstate::AppBarEditState edit;
        edit.editCount = 2;
        props.editState = edit;
    }
    // The props are moved from here on; what is still needed has to go through the scaffold.
    auto *scaffold = new CommonScaffold(std::move(props), clock);
    layout->addWidget(scaffold);
    scaffold->addKeyword(QStringLiteral("example.com"));
    scaffold->addKeyword(QStringLiteral("DIRECT"));
    if (kind == 1) {
        // Only kind 1 touches the field, and only once the scaffold exists to provide it.
        scaffold->searchField()->setText(QStringLiteral("exam"));
    }
    return window;
}

TEST_P(KitGallery, Scaffold)
{
    // Indexed by kind, so the order must match the cases in scaffoldPage.
    const char *names[] = {"scaffold-normal", "scaffold-search", "scaffold-edit"};
    for (int kind = 0; kind < 3; ++kind) {
        // Deletes each window before the next one is built, so a single one is shown at a time.
        std::unique_ptr<QWidget> window(scaffoldPage(GetParam(), clock, kind));
        shot(*window, QLatin1String(names[kind]));
    }
}

// Lays out the cards as a table: columns are idle, hover, focus and pressed; rows are plain, plain
// selected, filled and filled selected. The row counter ends at 4, which is where the three cards
// with headers or settings go.
TEST_P(KitGallery, Cards)
{
    ShotWindow window(GetParam(), QSize(760, 460));
    auto *grid = new QGridLayout(&window);
    grid->setSpacing(12);
    const char *states[] = {"idle", "hover", "focus", "pressed"};
    int row = 0;
    for (model::CommonCardType type : {model::CommonCardType::plain, model::CommonCardType::filled}) {
        for (bool selected : {false, true}) {
            for (int state = 0; state < 4; ++state) {
                auto *label = new QLabel(QStringLiteral("%1%2 %3").arg(
                    type == model::CommonCardType::plain ? QStringLiteral("plain") : QStringLiteral("filled"),
                    selected ? QStringLiteral(" selected") : QString(), QLatin1String(states[state])));
                label->setContentsMargins(12, 12, 12, 12);
                auto *card = new CommonCard(type, label);
                // A card without an action would stay idle, and its hover, focus and pressed
                // columns would look like the first.
                card->setOnPressed([] {});
                card->setSelected(selected);
                if (selected) {
                    card->setSelectedOverlay(new SelectIcon);
                }
                card->setMinimumHeight(56);
                // The card joins the grid, and with it the window, before its state is set, so the
                // focus request below is made within that window.
                grid->addWidget(card, row, state);
                if (state == 1) {
                    test::hoverOn(card, true, QPoint(10, 10));
                } else if (state == 2) {
                    // A window has one focus widget, so of the four requests made in this column
                    // the last one counts, that of the filled selected card.
                    card->setFocus(Qt::TabFocusReason);
                } else if (state == 3) {
                    // Sets the state directly instead of sending a press, so four cards can be
                    // down at the same time and stay so without a held button.
                    card->setDown(true);
                }
            }
            ++row;
        }
    }
    auto *infoCard = new CommonCard(model::CommonCardType::filled, new QLabel(QStringLiteral("  42 ms")));
    infoCard->setInfo(
        Info {QStringLiteral("A card with an info header that is rather long"), QStringLiteral("speed")});
    // Spans two columns to give the long header some room; the two setting cards take columns 2
    // and 3 of the same row.
    grid->addWidget(infoCard, row, 0, 1, 2);
    grid->addWidget(new SettingTextCard(QStringLiteral("Delay"), true, [] {}), row, 2);
    grid->addWidget(
        new SettingInfoCard(Info {QStringLiteral("Grid"), QStringLiteral("grid_view")}, false, [] {}), row,
        3);
    window.show();
    window.activateWindow();
    // Focus takes effect only in an active window, so the picture has to wait for it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus lands on the focus column's last card; give each its look.
    for (auto *card : window.findChildren<CommonCard *>()) {
        card->update();
    }
    shot(window, QStringLiteral("cards"));
}

// Stacks the row kinds in one tall column: a section of items with different delegates, a section
// of the second form, selectable rows and editor rows.
TEST_P(KitGallery, Rows)
{
    ShotWindow window(GetParam(), QSize(480, 900));
    auto *column = new QVBoxLayout(&window);
    column->setSpacing(0);
    QList<QWidget *> items;
    ListItemProps plain;
    plain.title = QStringLiteral("About");
    plain.leadingIcon = QStringLiteral("info");
    items.append(new ListItem(plain));
    ListItemProps toggle;
    toggle.title = QStringLiteral("Allow LAN");
    toggle.subtitle = QStringLiteral("Let other devices connect");
    toggle.delegate = SwitchDelegate {true, {}};
    items.append(new ListItem(toggle));
    ListItemProps options;
    options.title = QStringLiteral("Log level");
    options.subtitle = QStringLiteral("info");
    options.delegate = OptionsDelegate {};
    items.append(new ListItem(options));
    ListItemProps open;
    open.title = QStringLiteral("Hosts");
    open.trailing = new IconGlyph(QStringLiteral("chevron_right"));
    open.delegate = OpenDelegate {};
    items.append(new ListItem(open));
    // This form returns a list of widgets that go into the column one by one, whereas
    // generateSectionV2 below returns a single widget holding its items.
    for (QWidget *w : generateSection(items, QStringLiteral("General"), true)) {
        column->addWidget(w);
    }
    ListItemProps a;
    a.title = QStringLiteral("Mixed port");
    ListItemProps b;
    b.title = QStringLiteral("Bind address");
    column->addWidget(generateSectionV2({new ListItem(a), new ListItem(b)}, QStringLiteral("Network")));
    column->addWidget(new ListHeader(QStringLiteral("Selectable rows")));
    // The two rows differ in both flags, so the picture shows them with everything off and
    // everything on.
    column->addWidget(new CommonSelectedListItem(QStringLiteral("override.js"), false, false, {}, {}));
    column->addWidget(new CommonSelectedListItem(QStringLiteral("rules.js"), true, true, {}, {}));
    column->addWidget(new ListHeader(QStringLiteral("Editor rows")));
    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(16, 0, 16, 0);
    blockLayout->setSpacing(0);
    const QStringList values {
        QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9")};
    for (int i = 0; i < values.size(); ++i) {
        // The flags come from the index. The first is set for the middle row alone, while the pair
        // near the end marks the top and bottom of the block: row 0 gets true and false, row 1
        // false twice, row 2 false and true.
        blockLayout->addWidget(makeSelectedInputListItem(
            {i == 1, false, values[i], {}, {}, {}, i == 0, i == values.size() - 1, false}));
    }
    column->addWidget(block);
    // Takes up the height that is left over, so the rows above keep their own.
    column->addStretch(1);
    shot(window, QStringLiteral("rows"));
}

// Shows four editor pages: a filled list, a list with a selection, a map and an empty list. Each
// gets its own navigator window, which is gone before the next is built.
TEST_P(KitGallery, Editors)
{
    for (int kind = 0; kind < 4; ++kind) {
        test::NavigatorWindow window(QSize(520, 520), GetParam());
        window.scope->setReducedMotion(true);
        QWidget *page = nullptr;
        const char *name = "";
        if (kind == 0) {
            page = new ListInputPage(QStringLiteral("DNS servers"),
                {QStringLiteral("223.5.5.5"), QStringLiteral("https://doh.example/dns-query"),
                    QStringLiteral("8.8.8.8")},
                {}, clock);
            name = "editor-list";
        } else if (kind == 1) {
            auto *list = new ListInputPage(QStringLiteral("DNS servers"),
                {QStringLiteral("223.5.5.5"), QStringLiteral("8.8.8.8")}, {}, clock);
            // Ticked before the page is pushed, so it comes up already in selection mode.
            list->toggle(QStringLiteral("8.8.8.8"));
            page = list;
            name = "editor-selection";
        } else if (kind == 2) {
            page = new MapInputPage(QStringLiteral("Hosts"),
                {{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")},
                    {QStringLiteral("nas.lan"), QStringLiteral("192.168.1.20")}},
                {}, {}, clock);
            name = "editor-map";
        } else {
            page = new ListInputPage(QStringLiteral("Bypass domains"), {}, {}, clock);
            name = "editor-empty";
        }
        // The pages return different types, a list or pairs, and the result is not read, so
        // std::any serves them all.
        auto pushed = window.navigator->push<std::any>(BaseNavigator::pageRouteFor(window.home, page));
        shot(window, QLatin1String(name));
    }
}

// Draws each listed illustration with its caption in a grid four wide, plus one whose drawing is
// to be missing.
TEST_P(KitGallery, EmptyStates)
{
    ShotWindow window(GetParam(), QSize(1000, 560));
    auto *grid = new QGridLayout(&window);
    const QList<std::pair<EmptyIllustration, QString>> kinds {
        {EmptyIllustration::log, QStringLiteral("Logs")},
        {EmptyIllustration::proxy, QStringLiteral("Proxies")},
        {EmptyIllustration::data, QStringLiteral("No data")},
        {EmptyIllustration::profile, QStringLiteral("Profiles")},
        {EmptyIllustration::script, QStringLiteral("Scripts")},
        {EmptyIllustration::rule, QStringLiteral("Rules")},
        {EmptyIllustration::connection, QStringLiteral("Connections")}};
    for (int i = 0; i < kinds.size(); ++i) {
        // Fills the grid row by row: index 3 goes to row 0, column 3, and index 6, the last, to
        // row 1, column 2. That leaves row 1, column 3 for the extra one below.
        grid->addWidget(new NullStatus(kinds[i].second, kinds[i].first), i / 4, i % 4);
    }
    // Given as a path instead of an illustration, to show what is left of the state when its
    // drawing can't be loaded.
    grid->addWidget(new NullStatus(QStringLiteral("Missing drawing"), QStringLiteral(":/none.svg")), 1, 3);
    shot(window, QStringLiteral("empty"));
}

TEST_P(KitGallery, LoadingAndSmallParts)
{
    ShotWindow window(GetParam(), QSize(520, 520));
    auto *column = new QVBoxLayout(&window);
    column->setSpacing(16);
    auto *boxes = new QWidget;
    auto *boxLayout = new QVBoxLayout(boxes);
    boxLayout->addWidget(new SkeletonBox(std::nullopt, 18, 6));
    boxLayout->addWidget(new SkeletonBox(220, 14, 6));
    boxLayout->addWidget(new SkeletonBox(160, 14, 6));
    column->addWidget(new Skeleton(boxes));

    // The LL suffix makes the whole product 64 bits wide. 4 * gb is 4294967296, which no longer
    // fits 32 bits.
    const qint64 gb = 1024LL * 1024 * 1024;
    // The two views cover both sides of the limit. Here the first two amounts add up to 1.5 gb
    // against a third of 4 gb; in the next they come to 5 gb against 2 gb. The last field is zero
    // here and set there.
    column->addWidget(new SubscriptionInfoView(model::SubscriptionInfo {gb / 2, gb, 4 * gb, 0}));
    column->addWidget(new SubscriptionInfoView(model::SubscriptionInfo {gb, 4 * gb, 2 * gb, 1798761600}));

    auto *enabled = new Button(ButtonKind::filled, QStringLiteral("Enabled"));
    auto *greyed = new Button(ButtonKind::filled, QStringLiteral("Masked"));
    auto *row = new QHBoxLayout;
    // Both buttons sit in a mask, and its flag makes the difference: false for the one labelled
    // Enabled, true for the other.
    row->addWidget(new DisabledMask(enabled, false));
    row->addWidget(new ActivateBox(new DisabledMask(greyed, true), false));
    row->addStretch(1);
    column->addLayout(row);

    auto *area = new QScrollArea;
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    for (int i = 0; i < 30; ++i) {
        lines->addWidget(new QLabel(QStringLiteral("Scrolled line %1").arg(i)));
    }
    // Set only after the lines are in. The area doesn't resize its widget by default, so the
    // content takes its size from the layout at this point. Thirty lines are far taller than the
    // 160 pixels below, which gives the bar something to scroll.
    area->setWidget(content);
    // Has to follow setWidget(), which turns the background fill on. With it off here and on the
    // viewport, the window's surface shows through.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedHeight(160);
    applyBaseScrollBehavior(area);
    auto *bar = CommonScrollBarLook::of(area->verticalScrollBar());
    // Keeps thumb and track in sight without any scrolling or hovering, so that they appear in the
    // picture.
    bar->setThumbVisibility(true);
    bar->setTrackVisibility(true);
    column->addWidget(area);
    column->addStretch(1);
    shot(window, QStringLiteral("small-parts"));
}

// Runs the whole gallery once per mode. The mode's text ends up in the test's name, so it may hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, KitGallery, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const ::testing::TestParamInfo<ThemeMode> &row) { return test::modeText(row.param).toStdString(); });

} // namespace
