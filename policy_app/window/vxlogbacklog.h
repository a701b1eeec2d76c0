#pragma once

#include <QString>

#include <deque>

namespace nimbar {
namespace security {

// The log text on its way to the log pane, bounded like the pane itself, so
// that a tool printing faster than the pane can show, or one endless line,
// cannot fill memory in between. Text arrives in pieces of any size; it
// leaves one line (with its "\n") or one piece of an unfinished line at a
// time. A line longer than the bound keeps its beginning and ends with a
// note of how many bytes the log file has beyond it. When more lines wait
// than the pane would keep, the oldest are dropped: they would have left the
// pane anyway.
class VxLogBacklog
{
public:
    struct Bounds
    {
        int lineChars = 64 * 1024;
        int lines = 200000;
        // 64 MiB of UTF-16 text.
        qint64 chars = 32 * 1024 * 1024;
    };

    // With the pane's bounds.
    VxLogBacklog();
    explicit VxLogBacklog(const Bounds& bounds);

    const Bounds& bounds() const { return m_bounds; }
    void setBounds(const Bounds& bounds) { m_bounds = bounds; }

    // The pane's own bounds.
    static Bounds paneBounds() { return Bounds(); }

    // " … (<bytes> bytes more in the log file)", the end of a cut line.
    static QString cutNote(qint64 bytes);

    void append(const QString& text);
    bool isEmpty() const { return m_pieces.empty(); }
    int size() const { return int(m_pieces.size()); }
    qint64 chars() const { return m_chars; }
    QString takeFirst();
    // Pieces dropped unseen since the last call.
    qint64 takeDropped();
    void clear();

private:
    void push(QString piece);

    Bounds m_bounds;
    std::deque<QString> m_pieces;
    qint64 m_chars = 0;
    qint64 m_dropped = 0;
    // The line still open at the end: characters kept of it so far, and the
    // UTF-8 bytes cut off it.
    int m_openLineChars = 0;
    qint64 m_cutBytes = 0;
};

} // namespace security
} // namespace nimbar
