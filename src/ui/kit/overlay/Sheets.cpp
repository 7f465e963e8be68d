/*
 * Chooses the form in which secondary content appears and pushes it on the navigator. On mobile
 * widths showSheet takes a bottom sheet and showExtend a page; otherwise both go through
 * showModalSideSheet. Each checks for a navigator before it calls the builder, then waits for the
 * value the route ends with.
 */
#include "ui/kit/overlay/Sheets.h"

#include "model/AppState.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/SheetRoutes.h"

#include <QWidget>

namespace vantrel::ui::kit {

namespace {

bool isMobile(const QWidget *context)
{
    // The width of the whole window decides, not that of the caller. With no context the answer is
    // false.
    const QWidget *window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) {
        return false;
    }
    return model::AppState::viewModeOf(window->width()) == model::ViewMode::mobile;
}

} // namespace

QString sheetTypeText(SheetType type)
{
    switch (type) {
    case SheetType::page:
        return QStringLiteral("SheetType.page");
    case SheetType::bottomSheet:
        return QStringLiteral("SheetType.bottomSheet");
    case SheetType::sideSheet:
        return QStringLiteral("SheetType.sideSheet");
    }
    // Reached only by a value outside the enumerators; the result is a null string.
    return {};
}

QCoro::Task<std::optional<std::any>> showSheet(QWidget *context, SheetBuilder builder, SheetProps props)
{
    // Nothing is built for a caller that cannot show it.
    Navigator *navigator = Navigator::forPresenter(context, "showSheet");
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    if (isMobile(context)) {
        auto shown = navigator->pushRoute(std::make_unique<ModalBottomSheetRoute>(
            builder(SheetType::bottomSheet), props.isScrollControlled));
        // Nothing after the wait touches the context or the navigator, either of which may be gone
        // by then.
        std::optional<std::any> value = co_await shown;
        co_return value;
    }
    auto shown = showModalSideSheet(context, builder(SheetType::sideSheet),
        props.maxWidth.value_or(kDefaultSheetWidth), false, props.isScrollControlled);
    std::optional<std::any> value = co_await shown;
    co_return value;
}

QCoro::Task<std::optional<std::any>> showExtend(QWidget *context, SheetBuilder builder, ExtendProps props)
{
    // Only the presence counts here, since showModalSideSheet looks the navigator up for itself.
    if (Navigator::forPresenter(context, "showExtend") == nullptr) {
        co_return std::nullopt;
    }
    if (isMobile(context) || props.forceFull) {
        auto pushed = BaseNavigator::pushPage(context, builder(SheetType::page));
        std::optional<std::any> value = co_await pushed;
        co_return value;
    }
    auto shown = showModalSideSheet(
        context, builder(SheetType::sideSheet), props.maxWidth.value_or(kDefaultSheetWidth), props.blur);
    std::optional<std::any> value = co_await shown;
    co_return value;
}

QCoro::Task<std::optional<std::any>> showModalSideSheet(
    QWidget *context, QWidget *content, double maxWidth, bool blur, bool isScrollControlled)
{
    Navigator *navigator = Navigator::forPresenter(context, "showModalSideSheet");
    if (navigator == nullptr) {
        // The content arrives already built and no route will take it over, so it is deleted here
        // to avoid a leak.
        delete content;
        co_return std::nullopt;
    }
    auto shown = navigator->pushRoute(
        std::make_unique<ModalSideSheetRoute>(content, maxWidth, blur, isScrollControlled));
    std::optional<std::any> value = co_await shown;
    co_return value;
}

} // namespace vantrel::ui::kit
