#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace vantrel::async {

// A rolling history that keeps at most `maxLength` items (0: no bound), dropping the oldest.
// Readers get an immutable snapshot that is built once and shared until the list changes, so
// repeated reads within a frame cost nothing.
template <typename T> class FixedList final {
public:
    using Snapshot = std::shared_ptr<const std::vector<T>>;

    explicit FixedList(std::size_t maxLength, std::vector<T> items = {})
        : m_maxLength(maxLength)
        , m_items(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()))
    {
        truncate();
    }

    std::size_t maxLength() const { return m_maxLength; }
    std::size_t size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }

    void add(T item)
    {
        m_items.push_back(std::move(item));
        truncate();
        m_snapshot.reset();
    }

    void clear()
    {
        m_items.clear();
        m_snapshot.reset();
    }

    FixedList copyWith() const
    {
        return FixedList(m_maxLength, std::vector<T>(m_items.begin(), m_items.end()));
    }

    // Oldest first. The same object until the next change.
    Snapshot list() const
    {
        if (!m_snapshot) {
            m_snapshot = std::make_shared<const std::vector<T>>(m_items.begin(), m_items.end());
        }
        return m_snapshot;
    }

    // Oldest at 0; throws std::out_of_range past the end.
    const T &operator[](std::size_t position) const { return m_items.at(position); }

private:
    void truncate()
    {
        if (m_maxLength != 0 && m_items.size() > m_maxLength) {
            m_items.erase(
                m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_items.size() - m_maxLength));
        }
    }

    std::size_t m_maxLength;
    std::deque<T> m_items;
    mutable Snapshot m_snapshot;
};

} // namespace vantrel::async
