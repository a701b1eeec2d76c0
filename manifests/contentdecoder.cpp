#include "manifests/contentdecoder.h"

#include <zlib.h>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Output is made in slices of this size, so that a body never grows more
// than one slice past its limit however far its input would inflate.
constexpr qint64 kSlice = 64 * 1024;

} // namespace

ContentDecoder::ContentDecoder()
    : m_stream(std::make_unique<z_stream>())
{ }

ContentDecoder::~ContentDecoder()
{
    end();
}

void ContentDecoder::reset(const QByteArray& contentEncoding)
{
    end();
    const QByteArray coding = contentEncoding.trimmed().toLower();
    m_compressed = coding == "gzip" || coding == "x-gzip" || coding == "deflate";
    m_ended = false;
    m_triedRaw = false;
    m_produced = false;
    // zlib and gzip headers are told apart by the stream itself.
    if (m_compressed)
        start(MAX_WBITS + 32);
}

bool ContentDecoder::start(int windowBits)
{
    *m_stream = z_stream {};
    m_active = inflateInit2(m_stream.get(), windowBits) == Z_OK;
    return m_active;
}

void ContentDecoder::end()
{
    if (m_active)
        inflateEnd(m_stream.get());
    m_active = false;
}

ContentDecoder::Result ContentDecoder::decode(const QByteArray& raw, QByteArray& body, qint64 limit)
{
    if (!m_compressed) {
        const qint64 room = std::max<qint64>(0, limit + 1 - body.size());
        body.append(raw.constData(), static_cast<int>(std::min<qint64>(raw.size(), room)));
        return body.size() > limit ? Result::TooLarge : Result::Ok;
    }
    if (m_ended || raw.isEmpty())
        return Result::Ok;
    if (!m_active)
        return Result::Corrupt;
    const auto feed = [this, &raw] {
        m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
        m_stream->avail_in = static_cast<uInt>(raw.size());
    };
    feed();
    for (;;) {
        const int before = body.size();
        const int slice = static_cast<int>(std::min(kSlice, std::max<qint64>(1, limit + 1 - before)));
        body.resize(before + slice);
        m_stream->next_out = reinterpret_cast<Bytef*>(body.data() + before);
        m_stream->avail_out = static_cast<uInt>(slice);
        const int status = inflate(m_stream.get(), Z_NO_FLUSH);
        const int made = slice - static_cast<int>(m_stream->avail_out);
        body.resize(before + made);
        m_produced = m_produced || made > 0;
        if (status == Z_DATA_ERROR && !m_produced && !m_triedRaw) {
            // Some servers send "deflate" without its zlib header.
            m_triedRaw = true;
            end();
            if (!start(-MAX_WBITS))
                return Result::Corrupt;
            feed();
            continue;
        }
        if (status == Z_STREAM_END) {
            m_ended = true;
            end();
            return body.size() > limit ? Result::TooLarge : Result::Ok;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return Result::Corrupt;
        if (body.size() > limit)
            return Result::TooLarge;
        // A full slice may leave more output behind; otherwise all input is used.
        if (m_stream->avail_out != 0)
            return Result::Ok;
    }
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
