#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel::async {

// A rolling history that keeps at most `maxLength` items (0: no bound), dropping the oldest.
// Readers get an immutable snapshot that is built once and shared until the list changes, so
// repeated reads within a frame cost nothing.
//
// Versions made by copying share one append-only buffer and each sees its own window of it,
// so the state layer's "copy, then add one" on every log line or request costs O(1) instead
// of a copy of the whole history. A version that is not at the buffer's tip (an older one, or
// one that was cleared) detaches onto a buffer of its own before it adds; the window is
// compacted onto a fresh buffer once it has moved a whole bound, which keeps adds amortised
// O(1) and the buffer at most about twice the bound. Versions must stay on one thread; hand
// list() snapshots to other threads.
template <typename T> class FixedList final {
public:
    using Snapshot = std::shared_ptr<const std::vector<T>>;

    explicit FixedList(std::size_t maxLength, std::vector<T> items = {})
        : m_maxLength(maxLength)
    {
        const std::size_t keep = bounded(items.size());
        auto buffer = std::make_shared<std::vector<T>>();
        buffer->reserve(keep);
        std::move(items.end() - static_cast<std::ptrdiff_t>(keep), items.end(), std::back_inserter(*buffer));
        m_buffer = std::move(buffer);
        m_end = m_buffer->size();
    }

    std::size_t maxLength() const { return m_maxLength; }
    std::size_t size() const { return m_end - m_begin; }
    bool isEmpty() const { return size() == 0; }

    void add(T item)
    {
        if (m_end != m_buffer->size() || m_begin >= std::max<std::size_t>(m_maxLength, kMinCompaction)) {
            detach();
        }
        if (m_maxLength != 0 && m_buffer->size() == m_buffer->capacity()) {
            // Growth by doubling would overshoot: compaction comes at twice the bound.
            const std::size_t limit = 2 * std::max(m_maxLength, kMinCompaction);
            m_buffer->reserve(std::min(limit, std::max<std::size_t>(m_buffer->capacity() * 2, 8)));
        }
        m_buffer->push_back(std::move(item));
        ++m_end;
        if (m_maxLength != 0 && size() > m_maxLength) {
            ++m_begin;
        }
        m_snapshot.reset();
    }

    void clear()
    {
        m_buffer = std::make_shared<std::vector<T>>();
        m_begin = m_end = 0;
        m_snapshot.reset();
    }

    // A new version with the same items; it shares storage (and the snapshot) with this one
    // until either changes. Plain copies behave the same way.
    FixedList copyWith() const { return *this; }

    Snapshot list() const
    {
        if (!m_snapshot) {
            m_snapshot = std::make_shared<const std::vector<T>>(window(), m_buffer->begin() + offset(m_end));
        }
        return m_snapshot;
    }

    // Items held by the storage this version reads from, its own or shared;
    // stays within about twice the bound however long the history runs.
    std::size_t storageCapacity() const { return m_buffer->capacity(); }

    const T &operator[](std::size_t position) const
    {
        if (position >= size()) {
            throw std::out_of_range("FixedList index out of range");
        }
        return (*m_buffer)[m_begin + position];
    }

private:
    // Below this, compacting more often than every few adds would cost more than it saves.
    static constexpr std::size_t kMinCompaction = 64;

    std::size_t bounded(std::size_t count) const
    {
        return m_maxLength == 0 ? count : std::min(count, m_maxLength);
    }
    static std::ptrdiff_t offset(std::size_t index) { return static_cast<std::ptrdiff_t>(index); }
    auto window() const { return m_buffer->begin() + offset(m_begin); }

    void detach()
    {
        auto own = std::make_shared<std::vector<T>>();
        own->reserve(std::max<std::size_t>(bounded(size() + 1), 1) * 2);
        own->insert(own->end(), window(), m_buffer->begin() + offset(m_end));
        m_buffer = std::move(own);
        m_begin = 0;
        m_end = m_buffer->size();
    }

    std::size_t m_maxLength;
    std::shared_ptr<std::vector<T>> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    mutable Snapshot m_snapshot;
};

} // namespace vantrel::async
