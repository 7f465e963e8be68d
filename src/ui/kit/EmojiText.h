#pragma once

#include "ui/kit/TextPart.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <list>
#include <optional>
#include <unordered_map>

namespace vantrel::ui::kit {

struct EmojiSegment {
    bool emoji = false;
    QString text;

    bool operator==(const EmojiSegment &) const = default;
};

// Texts split into emoji and plain stretches, least recently used dropped
// first. Names of proxies and groups repeat on every repaint, so they are
// split once.
class EmojiSegmentCache final {
public:
    static constexpr std::size_t capacity = 512;

    const QList<EmojiSegment> &segments(const QString &text);
    bool contains(const QString &text) const { return m_index.contains(text); }
    std::size_t size() const { return m_order.size(); }

private:
    struct Entry {
        QString text;
        QList<EmojiSegment> segments;
    };
    std::list<Entry> m_order; // most recent first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};

// Splits without the cache.
QList<EmojiSegment> splitEmoji(const QString &text);

// The process-wide cache the text parts use (interface thread only).
EmojiSegmentCache &emojiSegmentCache();

// Text whose emoji are drawn in the colour-emoji font, the rest in its style.
class EmojiText final : public TextPart {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmojiText)

public:
    enum class Overflow { clip, ellipsis };

    explicit EmojiText(const QString &text, std::optional<TextStyle> style = std::nullopt, int maxLines = 0,
        Overflow overflow = Overflow::clip, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
    Overflow m_overflow;
};

} // namespace vantrel::ui::kit
