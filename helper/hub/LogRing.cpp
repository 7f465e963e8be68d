/*
 * Keeps recent error-output lines in memory and fills that store from a core's pipe.
 * readCoreErrors passes each chunk it reads to a LineSplitter, which joins lines cut across reads,
 * checks them as UTF-8 and pushes them into the ring. The ring's mutex lets reader threads and log
 * requests share it; a splitter has no lock and belongs to one reader. finish must follow the last
 * feed, or an unterminated last line is lost.
 */
#include "hub/LogRing.h"

#include "hub/Platform.h"

#include <array>

namespace vantrel::helper {

void LogRing::pushLog(std::string_view line)
{
    const std::lock_guard lock(m_mutex);
    if (m_entries.size() == capacity) {
        m_entries.pop_front();
    }
    // The entry carries its own '\n' and readLogs adds another between entries, so "a" and "b"
    // read back as "a\n\nb\n".
    m_entries.emplace_back(std::string(line) + '\n');
}

std::string LogRing::readLogs() const
{
    const std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto &entry : m_entries) {
        if (!text.empty()) {
            text += '\n';
        }
        text += entry;
    }
    return text;
}

LogRing &logRing()
{
    static LogRing ring;
    return ring;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // These bounds apply to the second byte alone; later bytes use the full 0x80 to 0xbf
        // range.
        unsigned int low = 0x80;
        unsigned int high = 0xbf;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // Overlong forms and UTF-16 surrogates are not UTF-8.
            if (lead == 0xe0) {
                low = 0xa0;
            }
            if (lead == 0xed) {
                high = 0x9f;
            }
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            // F0 90 starts U+10000, the first four-byte character, and F4 8F ends at U+10FFFF, the
            // last one.
            if (lead == 0xf0) {
                low = 0x90;
            }
            if (lead == 0xf4) {
                high = 0x8f;
            }
        } else {
            return false;
        }
        // Rejects a sequence cut off at the end, which also keeps the loop below inside the text.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned int min = k == 1 ? low : 0x80;
            const unsigned int max = k == 1 ? high : 0xbf;
            if (next < min || next > max) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool LineSplitter::emit(std::string_view line, bool ended)
{
    if (ended && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!isValidUtf8(line)) {
        m_stopped = true;
        return false;
    }
    m_ring.pushLog(line);
    return true;
}

bool LineSplitter::feed(std::string_view bytes)
{
    while (!m_stopped && !bytes.empty()) {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_pending.append(bytes);
            break;
        }
        m_pending.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        // The result can be ignored: a failed emit sets m_stopped, which ends the loop.
        emit(m_pending, true);
        m_pending.clear();
    }
    return !m_stopped;
}

void LineSplitter::finish()
{
    if (!m_stopped && !m_pending.empty()) {
        emit(m_pending, false);
    }
    m_pending.clear();
}

void readCoreErrors(OwnedHandle pipe, LogRing &ring)
{
    LineSplitter splitter(ring);
    std::array<char, 8192> buffer {};
    for (;;) {
        const long got = platform::readPipe(pipe, buffer.data(), buffer.size());
        // After a read error the pending partial line is dropped, unlike at the end of the pipe.
        if (got < 0) {
            return;
        }
        if (got == 0) {
            break;
        }
        if (!splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return;
        }
    }
    splitter.finish();
}

} // namespace vantrel::helper
