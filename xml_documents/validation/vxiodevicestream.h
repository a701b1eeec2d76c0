#pragma once

#include <QtGlobal>

#include <xercesc/util/BinInputStream.hpp>

#include <memory>

class QIODevice;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// Xerces-C's input stream over a Qt device, which it keeps alive: Xerces-C
// may delete the input source while still reading its stream. It ends after
// maxBytes bytes: the parser then sees a truncated input, and *limitReached
// is set, so that the caller can tell a large input from a malformed one.
class VxIoDeviceStream : public xercesc::BinInputStream
{
public:
    VxIoDeviceStream(std::shared_ptr<QIODevice> device, qint64 maxBytes, std::shared_ptr<bool> limitReached);

    XMLFilePos curPos() const override;
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override { return nullptr; }
    const XMLCh* getEncoding() const override { return nullptr; }

private:
    std::shared_ptr<QIODevice> m_device;
    qint64 m_maxBytes;
    qint64 m_bytesRead = 0;
    std::shared_ptr<bool> m_limitReached;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
