/*
 * Holds log text bound for the pane, split into one line (ending in "\n") or one piece of an
 * unfinished line per entry. append cuts each line to the character bound and counts, in UTF-8
 * bytes, what it cuts off, and push drops the oldest entries past the line or character bound.
 * takeFirst and takeDropped hand entries and the count of unseen drops to the consumer.
 */
#include "policy_app/window/vxlogbacklog.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace nimbar {
namespace security {

namespace {

// What the characters take in the log file, which holds UTF-8.
qint64 utf8Bytes(const QChar* text, int length)
{
    // Each UTF-16 unit is counted alone, so both halves of a surrogate pair count two bytes each.
    qint64 bytes = 0;
    for (int i = 0; i < length; ++i) {
        const ushort unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800 || QChar::isSurrogate(unit))
            bytes += 2; // a surrogate pair takes four
        else
            bytes += 3;
    }
    return bytes;
}

} // namespace

VxLogBacklog::VxLogBacklog()
    : m_bounds(paneBounds())
{ }

VxLogBacklog::VxLogBacklog(const Bounds& bounds)
    : m_bounds(bounds)
{ }

QString VxLogBacklog::cutNote(qint64 bytes)
{
    return QCoreApplication::translate("nimbar::security::VxLogBacklog", " … (%1 bytes more in the log file)")
        .arg(bytes);
}

void VxLogBacklog::append(const QString& text)
{
    const QChar* data = text.constData();
    const int size = text.size();
    int start = 0;
    while (start < size) {
        const QChar* newline = std::find(data + start, data + size, QLatin1Char('\n'));
        const int end = int(newline - data);
        const int length = end - start;
        // Room left on the open line; for example, lineChars 10 with 7 kept already and 6 new
        // characters keeps 3 and cuts 3.
        int kept = std::min(length, std::max(0, m_bounds.lineChars - m_openLineChars));
        // A surrogate pair stays whole or goes whole.
        if (kept > 0 && kept < length && data[start + kept - 1].isHighSurrogate())
            --kept;
        QString piece(data + start, kept);
        m_openLineChars += kept;
        // Cut bytes add up across appends until the line's "\n" arrives, and then they go into one
        // note.
        m_cutBytes += utf8Bytes(data + start + kept, length - kept);
        // Only a line that has its "\n" in this text is closed; text after the last "\n" stays
        // open for the next append.
        if (end < size) {
            if (m_cutBytes > 0)
                piece += cutNote(m_cutBytes);
            piece += QLatin1Char('\n');
            m_openLineChars = 0;
            m_cutBytes = 0;
        }
        if (!piece.isEmpty())
            push(std::move(piece));
        start = end + 1;
    }
}

void VxLogBacklog::push(QString piece)
{
    m_chars += piece.size();
    m_pieces.push_back(std::move(piece));
    // At least one entry always stays, even if that one alone is over the character bound; each
    // drop is counted for takeDropped.
    while (m_pieces.size() > 1 && (int(m_pieces.size()) > m_bounds.lines || m_chars > m_bounds.chars)) {
        m_chars -= m_pieces.front().size();
        m_pieces.pop_front();
        ++m_dropped;
    }
}

QString VxLogBacklog::takeFirst()
{
    // Requires a non-empty backlog; flushPending never takes more than size() entries.
    QString piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    m_chars -= piece.size();
    return piece;
}

qint64 VxLogBacklog::takeDropped()
{
    return std::exchange(m_dropped, 0);
}

void VxLogBacklog::clear()
{
    m_pieces.clear();
    m_chars = 0;
    m_dropped = 0;
    m_openLineChars = 0;
    m_cutBytes = 0;
}

} // namespace security
} // namespace nimbar
