/*
 * Reads a Qt device for Xerces-C in chunks, counting the bytes and ending the input once the count
 * passes the limit.
 */
#include "xml_documents/validation/vxiodevicestream.h"

#include <QIODevice>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

VxIoDeviceStream::VxIoDeviceStream(std::shared_ptr<QIODevice> device, qint64 maxBytes,
                                   std::shared_ptr<bool> limitReached)
    : m_device(std::move(device))
    , m_maxBytes(maxBytes)
    , m_limitReached(std::move(limitReached))
{ }

XMLFilePos VxIoDeviceStream::curPos() const
{
    return static_cast<XMLFilePos>(m_device->pos());
}

XMLSize_t VxIoDeviceStream::readBytes(XMLByte* const toFill, const XMLSize_t maxToRead)
{
    if (m_bytesRead > m_maxBytes)
        return 0;
    const qint64 read = m_device->read(reinterpret_cast<char*>(toFill), static_cast<qint64>(maxToRead));
    if (read <= 0)
        return 0;
    m_bytesRead += read;
    // A chunk that crosses the limit is dropped whole: with maxBytes 100 and two reads of 64, the
    // count reaches 128, the parser sees only 64 bytes and the flag is set.
    if (m_bytesRead > m_maxBytes) {
        *m_limitReached = true;
        return 0;
    }
    return static_cast<XMLSize_t>(read);
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
