// Records that hold operations: equal only when they hold the very same
// operation, so a view-state rebuilt with a new page builder counts as a
// change while a copy does not.
#include "viewstate/ScreenStates.h"

#include <gtest/gtest.h>

#include <QObject>

namespace vantrel::viewstate {
namespace {

// Checks equality of the records a navigation state is made of, using items that differ in nothing
// but their builder, and then form fields with and without a validator. The builder is a parameter
// here so that a test can pass the same operation twice or a separate one.
model::NavigationItem item(model::PageLabel label, model::Operation<QObject *(QObject *)> builder)
{
    model::NavigationItem navigationItem;
    navigationItem.icon = QStringLiteral("dashboard");
    navigationItem.label = label;
    navigationItem.builder = std::move(builder);
    navigationItem.modes = {model::NavigationItemMode::mobile, model::NavigationItemMode::desktop};
    return navigationItem;
}

TEST(NavigationStates, OperationsCompareByIdentity)
{
    const model::Operation<QObject *(QObject *)> builder([](QObject *parent) { return new QObject(parent); });
    // Same body as above but a separately constructed operation, which is all that sets the two
    // apart.
    const model::Operation<QObject *(QObject *)> sameCode(
        [](QObject *parent) { return new QObject(parent); });

    NavigationState state {model::PageLabel::proxies, {item(model::PageLabel::proxies, builder)},
        model::ViewMode::desktop, std::nullopt, 0};
    NavigationState copy = state;
    EXPECT_EQ(copy, state);

    copy.navigationItems = {item(model::PageLabel::proxies, sameCode)};
    EXPECT_NE(copy, state) << "a new builder is a change even when it does the same";

    QObject parent;
    QObject *page = state.navigationItems.front().builder(&parent);
    EXPECT_EQ(page->parent(), &parent);
    // item() does not set keep, so this checks the default.
    EXPECT_TRUE(state.navigationItems.front().keep);
    EXPECT_EQ(NavigationItemsState {state.navigationItems}, NavigationItemsState {state.navigationItems});
    EXPECT_EQ(MoreToolsSelectorState {}, MoreToolsSelectorState {});
}

TEST(NavigationStates, FieldValidatorIsOptional)
{
    // The empty braces leave the validator without an operation, and it then tests as false, which
    // callers can check before using it.
    model::FormField plain {QStringLiteral("Name"), QStringLiteral("x"), {}};
    EXPECT_FALSE(plain.validator);

    model::FormField checked {QStringLiteral("Port"), QStringLiteral("0"),
        model::Operation<std::optional<QString>(const QString &)>(
            [](const QString &value) -> std::optional<QString> {
                // toInt() gives 0 for text that is not a number, so such text fails just like "0"
                // does; 7890 passes and yields no message.
                return value.toInt() > 0 ? std::nullopt : std::optional<QString>(QStringLiteral("bad port"));
            })};
    EXPECT_EQ(checked.validator(checked.value), QStringLiteral("bad port"));
    EXPECT_EQ(checked.validator(QStringLiteral("7890")), std::nullopt);
}

} // namespace
} // namespace vantrel::viewstate
