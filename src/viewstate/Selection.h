#pragma once

#include "state/Listeners.h"

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

namespace vantrel::viewstate {

// A picked part of a state container as a dependency: a derived value that
// depends on it is invalidated only when the part changes by value, not on
// every change of the container.
template <typename Source, typename Picker> class Selection final {
public:
    Selection(Source &source, Picker picker)
        : m_source(source)
        , m_picker(std::move(picker))
    {
    }

    template <typename Function> state::Subscription listen(QObject *context, Function function)
    {
        using Part = std::decay_t<std::invoke_result_t<Picker, const typename Source::Value &>>;
        return m_source.select(
            context, m_picker, std::function<void(const Part &, const Part &)>(std::move(function)));
    }

private:
    Source &m_source;
    Picker m_picker;
};

template <typename Target, typename Source, typename Picker>
void dependsOnPart(Target &target, Source &source, Picker picker)
{
    Selection<Source, Picker> selection(source, std::move(picker));
    target.dependsOn(selection);
}

} // namespace vantrel::viewstate
