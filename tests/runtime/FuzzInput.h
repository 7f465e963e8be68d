#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdio>
#include <random>

namespace vantrel::test {

// Seeded random and mutated inputs for the parsers of outside data. The seed is fixed, so a
// failure repeats; the run stops after a time budget or an input count, whichever comes first.
class FuzzInput final {
public:
    explicit FuzzInput(QList<QByteArray> seeds, quint64 seed = 0x5eed'f022)
        : m_seeds(std::move(seeds))
        , m_rng(seed)
    {
    }

    int below(int bound) { return int(m_rng() % quint64(bound)); }

    QByteArray randomBytes(int maxSize)
    {
        QByteArray out(below(maxSize + 1), '\0');
        for (char &c : out) {
            c = char(m_rng());
        }
        return out;
    }

    // A seed with a few byte flips, insertions, deletions, repeats or splices of another seed.
    QByteArray next()
    {
        if (m_seeds.isEmpty() || below(10) == 0) {
            return randomBytes(256);
        }
        QByteArray data = m_seeds[below(int(m_seeds.size()))];
        const int edits = 1 + below(6);
        for (int i = 0; i < edits; ++i) {
            const int at = data.isEmpty() ? 0 : below(int(data.size()));
            switch (below(7)) {
            case 0:
                if (!data.isEmpty()) {
                    data[at] = char(data[at] ^ (1 << below(8)));
                }
                break;
            case 1:
                data.insert(at, char(m_rng()));
                break;
            case 2:
                data.remove(at, 1 + below(8));
                break;
            case 3:
                data.insert(at, data.mid(at, 1 + below(16)).repeated(1 + below(4)));
                break;
            case 4: {
                const QByteArray &other = m_seeds[below(int(m_seeds.size()))];
                data = data.left(at) + other.mid(other.isEmpty() ? 0 : below(int(other.size())));
                break;
            }
            case 5:
                data.insert(at, kInteresting[below(int(std::size(kInteresting)))]);
                break;
            default:
                if (!data.isEmpty()) {
                    data[at] = kInteresting[below(int(std::size(kInteresting)))][0];
                }
                break;
            }
        }
        return data;
    }

    // Runs `body` on fresh inputs until the budget is spent; returns how many ran.
    template <typename Body> long run(double seconds, long maxInputs, Body body)
    {
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
        long count = 0;
        while (count < maxInputs && std::chrono::steady_clock::now() < deadline) {
            body(next());
            ++count;
        }
        return count;
    }

private:
    static constexpr const char *kInteresting[] = {"%", "%zz", "=", "==", "@", ":", "[", "]", "#", "?", "&",
        "/?", "\xff", "\xc3", "{", "}", "\"", "0", "-1", "99999999999999999999", "\\u0000", "\n", " "};

    QList<QByteArray> m_seeds;
    std::mt19937_64 m_rng;
};

} // namespace vantrel::test
