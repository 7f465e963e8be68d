#pragma once

#include "model/AppState.h"
#include "state/State.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel::state {

// The run-time state containers that are a plain lens on one field.
using Init = State<model::AppState, bool>;
using BackBlock = State<model::AppState, bool>;
using CurrentPageLabel = State<model::AppState, model::PageLabel>;
using ViewSize = State<model::AppState, QSizeF>;
using SideWidth = State<model::AppState, double>;
using Groups = State<model::AppState, decltype(model::AppState::groups)>;
using SystemBrightness = State<model::AppState, model::Brightness>;
using RunTime = State<model::AppState, std::optional<qint64>>;
using LocalIp = State<model::AppState, std::optional<QString>>;
using Version = State<model::AppState, qint64>;
using TotalTraffic = State<model::AppState, model::Traffic>;
using RealTunEnable = State<model::AppState, bool>;
using CoreStatus = State<model::AppState, model::CoreStatus>;

// A counter that screens watch to know when to sort again or check again.
class Counter final : public State<model::AppState, qint64> {
public:
    using State::State;

    // Returns the count before the increase.
    qint64 add()
    {
        const qint64 before = value();
        set(before + 1);
        return before;
    }
};
using SortNum = Counter;
using CheckIpNum = Counter;

// A rolling history. Every addition stores a new list object, which is how
// observers tell that it changed; the old one stays intact for whoever
// still holds it.
template <typename Item>
class BoundedHistory : public State<model::AppState, model::AppState::Bounded<Item>> {
public:
    using Base = State<model::AppState, model::AppState::Bounded<Item>>;
    using Base::Base;

    void clear()
    {
        auto next = copyOfCurrent();
        next->clear();
        this->set(std::move(next));
    }

protected:
    void append(Item item)
    {
        auto next = copyOfCurrent();
        next->add(std::move(item));
        this->set(std::move(next));
    }

private:
    auto copyOfCurrent() const
    {
        using List = std::remove_const_t<typename model::AppState::Bounded<Item>::element_type>;
        return std::make_shared<List>(this->ref()->copyWith());
    }
};

class Traffics final : public BoundedHistory<model::Traffic> {
public:
    using BoundedHistory::BoundedHistory;
    void addTraffic(model::Traffic traffic) { append(std::move(traffic)); }
};

class Requests final : public BoundedHistory<model::TrackerInfo> {
public:
    using BoundedHistory::BoundedHistory;
    void addRequest(model::TrackerInfo request) { append(std::move(request)); }
};

class Logs final : public BoundedHistory<model::Log> {
public:
    using Sink = std::function<void(const model::Log &)>;
    using BoundedHistory::BoundedHistory;

    // Where every entry goes before it reaches the list (the diagnostic
    // log), so that it gets every line in order whether or not a screen
    // shows the logs.
    void setDiagnosticSink(Sink sink) { m_diagnostic = std::move(sink); }

    void addLog(model::Log log)
    {
        if (m_diagnostic) {
            m_diagnostic(log);
        }
        append(std::move(log));
    }

private:
    Sink m_diagnostic;
};

// The providers of the running configuration. A provider that is not in the
// list is ignored rather than added: the list is what the core reported.
class Providers final : public State<model::AppState, decltype(model::AppState::providers)> {
public:
    using State::State;
    void setProvider(const std::optional<model::ExternalProvider> &provider);
};

// The search text of one searchable list (one container per tag).
class Query final : public State<model::AppState, QString> {
public:
    Query(Store<model::AppState> &store, model::QueryTag tag);
    model::QueryTag tag() const { return m_tag; }

private:
    model::QueryTag m_tag;
};

// The one selected item name under a key (one container per key); an empty
// name removes the key.
class SelectedItem final : public State<model::AppState, QString> {
public:
    SelectedItem(Store<model::AppState> &store, QString key);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// The selected item names under a key (one container per key); an empty set
// removes the key.
class SelectedItems final
    : public State<model::AppState, decltype(model::AppState::selectedItemsMap)::mapped_type> {
public:
    using Names = decltype(model::AppState::selectedItemsMap)::mapped_type;
    SelectedItems(Store<model::AppState> &store, QString key);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

} // namespace vantrel::state
