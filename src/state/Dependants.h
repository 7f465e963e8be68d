#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::state::detail {

// Something that is marked stale, synchronously, when one of its inputs
// changes. Marking runs no user code: it only sets flags, passes the mark on
// and queues work for later.
class Dependant {
public:
    Dependant() = default;
    Dependant(const Dependant &) = delete;
    Dependant &operator=(const Dependant &) = delete;
    virtual ~Dependant() = default;

    virtual void invalidate() = 0;
};

class DependantListBase;

struct Edge {
    Edge() = default;
    Edge(const Edge &) = delete;
    Edge &operator=(const Edge &) = delete;
    virtual ~Edge() = default;

    Dependant *target = nullptr;
    DependantListBase *list = nullptr;
    std::size_t index = 0;
};

// The dependants of one input. Adding and removing an edge are O(1), so a
// value with thousands of dependants comes and goes cheaply.
class DependantListBase {
public:
    DependantListBase() = default;
    DependantListBase(const DependantListBase &) = delete;
    DependantListBase &operator=(const DependantListBase &) = delete;
    ~DependantListBase()
    {
        for (Edge *edge : m_edges) {
            edge->list = nullptr;
        }
    }

    bool empty() const { return m_edges.empty(); }
    std::size_t size() const { return m_edges.size(); }

    void remove(Edge &edge)
    {
        Edge *last = m_edges.back();
        m_edges[edge.index] = last;
        last->index = edge.index;
        m_edges.pop_back();
        edge.list = nullptr;
    }

protected:
    void insert(Edge &edge)
    {
        edge.list = this;
        edge.index = m_edges.size();
        m_edges.push_back(&edge);
    }

    std::vector<Edge *> m_edges;
};

// One input of a dependant, held by the dependant: the edge ends with it.
class Link final {
public:
    Link() = default;
    explicit Link(std::unique_ptr<Edge> edge)
        : m_edge(std::move(edge))
    {
    }
    Link(Link &&) noexcept = default;
    Link &operator=(Link &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_edge = std::move(other.m_edge);
        }
        return *this;
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    ~Link() { reset(); }

    void reset()
    {
        if (m_edge && m_edge->list) {
            m_edge->list->remove(*m_edge);
        }
        m_edge.reset();
    }

private:
    std::unique_ptr<Edge> m_edge;
};

// Dependants told of a change with what changed (`Args`), so that each can
// say whether the change concerns it (a dependant on a picked part).
template <typename... Args> class Dependants final : public DependantListBase {
public:
    using Affected = std::function<bool(const Args &...)>;

    Link add(Dependant &target, Affected affected = {})
    {
        auto edge = std::make_unique<FilteredEdge>();
        edge->target = &target;
        edge->affected = std::move(affected);
        insert(*edge);
        return Link(std::move(edge));
    }

    void invalidate(const Args &...args) const
    {
        for (Edge *edge : m_edges) {
            const auto &filtered = static_cast<const FilteredEdge &>(*edge);
            if (!filtered.affected || filtered.affected(args...)) {
                filtered.target->invalidate();
            }
        }
    }

private:
    struct FilteredEdge final : Edge {
        Affected affected;
    };
};

} // namespace vantrel::state::detail
