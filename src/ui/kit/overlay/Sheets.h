#pragma once

#include "ui/kit/navigation/Route.h"

#include <QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>

class QWidget;

namespace vantrel::ui::kit {

enum class SheetType { page, bottomSheet, sideSheet };
// "SheetType." followed by the name.
QString sheetTypeText(SheetType type);

struct SheetProps {
    std::optional<double> maxWidth;
    // The bottom sheet may take the full height.
    bool isScrollControlled = false;
};

struct ExtendProps {
    std::optional<double> maxWidth;
    bool blur = false;
    bool forceFull = false;
};

// The width a side sheet gets when none is asked for.
inline constexpr double kDefaultSheetWidth = 360;

// Builds the content for the form the window chose.
using SheetBuilder = std::function<QWidget *(SheetType)>;

// Secondary content in the form that suits the window: a bottom sheet on
// narrow windows (up to 600 wide), a side sheet from the right otherwise.
// Completes with the value the sheet closed with, nothing when dismissed.
// Every presenter here keeps the navigator's rule: without a caller or a
// navigator nothing is built or shown, the result is nothing and a warning
// is logged. The `...As<T>` forms treat a value of another type than T as
// a programming error (see `resultAs`), never as a dismissal.
QCoro::Task<std::optional<std::any>> showSheet(QWidget *context, SheetBuilder builder, SheetProps props = {});
// A full page on narrow windows (or always with `forceFull`), a side sheet
// otherwise, with the page behind blurred when asked.
QCoro::Task<std::optional<std::any>> showExtend(
    QWidget *context, SheetBuilder builder, ExtendProps props = {});
// A side sheet on the caller's nearest navigator (not the root one).
QCoro::Task<std::optional<std::any>> showModalSideSheet(
    QWidget *context, QWidget *content, double maxWidth, bool blur = false, bool isScrollControlled = false);

template <typename T>
QCoro::Task<std::optional<T>> showSheetAs(QWidget *context, SheetBuilder builder, SheetProps props = {})
{
    auto shown = showSheet(context, std::move(builder), props);
    std::optional<std::any> value = co_await shown;
    co_return resultAs<T>(std::move(value));
}

template <typename T>
QCoro::Task<std::optional<T>> showExtendAs(QWidget *context, SheetBuilder builder, ExtendProps props = {})
{
    auto shown = showExtend(context, std::move(builder), props);
    std::optional<std::any> value = co_await shown;
    co_return resultAs<T>(std::move(value));
}

} // namespace vantrel::ui::kit
