#pragma once

#include "async/detail/SharedOutcome.h"

#include <memory>
#include <optional>

namespace vantrel::async {

// A one-shot completion that may be completed from several places (an answer, a time-out, a
// shutdown): the first one wins and the others are silent.
template <typename T> using Completer = detail::SharedOutcome<std::optional<T>>;

template <typename T> std::shared_ptr<Completer<T>> makeCompleter()
{
    return std::make_shared<Completer<T>>();
}

// Completes with nothing unless something completed it first.
template <typename T> void safeCompleter(Completer<T> &completer)
{
    completer.resolve(std::nullopt);
}

} // namespace vantrel::async
