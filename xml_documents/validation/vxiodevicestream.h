#pragma once

#include <QtGlobal>

#include <xercesc/util/BinInputStream.hpp>

class QIODevice;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// Xerces-C's input stream over a Qt device (not owned). It ends after
// maxBytes bytes: the parser then sees a truncated input, and *limitReached
// (when given) is set, so that the caller can tell a large input from a
// malformed one.
class VxIoDeviceStream : public xercesc::BinInputStream
{
public:
    VxIoDeviceStream(QIODevice* device, qint64 maxBytes, bool* limitReached);

    XMLFilePos curPos() const override;
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override { return nullptr; }
    const XMLCh* getEncoding() const override { return nullptr; }

private:
    QIODevice* m_device;
    qint64 m_maxBytes;
    qint64 m_bytesRead = 0;
    bool* m_limitReached;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
