#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace vantrel::async::detail {

// Wraps a callback so that it does nothing once its context object is gone; a null context means
// the callback holds nothing that can die.
inline std::function<void()> boundTo(QObject *context, std::function<void()> callback)
{
    if (context == nullptr) {
        return callback;
    }
    return [guard = QPointer<QObject>(context), callback = std::move(callback)] {
        if (guard) {
            callback();
        }
    };
}

} // namespace vantrel::async::detail
