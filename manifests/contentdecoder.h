#pragma once

#include <QByteArray>

#include <memory>

typedef struct z_stream_s z_stream;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Undoes the Content-Encoding of an HTTP body while it arrives: "gzip",
// "x-gzip" and "deflate" are inflated, any other body passes unchanged.
//
// The downloads ask for compressed bodies themselves instead of letting Qt
// inflate them. Qt then checks the length of what came over the wire, and
// the decoder bounds the inflated body while it grows and tells whether a
// compressed body reached its end: Qt's own inflation drops the
// Content-Length, so a compressed body cut short used to pass as whole, and
// a small compressed body could fill memory before anyone counted it.
class ContentDecoder
{
public:
    enum class Result { Ok, TooLarge, Corrupt };

    // The request header value that goes with the decoder.
    static const char* acceptedEncodings() { return "gzip, deflate"; }

    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Starts a new body with the reply's Content-Encoding header value.
    void reset(const QByteArray& contentEncoding);
    bool isCompressed() const { return m_compressed; }
    // Appends the decoded form of `raw` to `body`; stops with TooLarge as
    // soon as `body` holds more than `limit` bytes. Bytes after the end of a
    // compressed stream are ignored.
    Result decode(const QByteArray& raw, QByteArray& body, qint64 limit);
    // True unless a compressed body has not reached the end of its stream.
    bool isComplete() const { return !m_compressed || m_ended; }

private:
    bool start(int windowBits);
    void end();

    std::unique_ptr<z_stream> m_stream;
    bool m_compressed = false;
    bool m_active = false;
    bool m_ended = false;
    bool m_triedRaw = false;
    bool m_produced = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
