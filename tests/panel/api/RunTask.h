#pragma once

#include "platform/WaitFor.h"

#include <QCoroTask>

#include <type_traits>

namespace vantrel::panel::test {

// Runs a task to its end on the real event loop and rethrows its failure;
// tasks without a result too.
template <typename T> T runTask(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        vantrel::test::waitOrThrow([](QCoro::Task<> inner) -> QCoro::Task<int> {
            co_await inner;
            co_return 0;
        }(std::move(task)));
    } else {
        return vantrel::test::waitOrThrow(std::move(task));
    }
}

} // namespace vantrel::panel::test
