#pragma once

#include "xml_documents/validation/xmlinputfile.h"

#include <QString>

#include <xercesc/sax/InputSource.hpp>

#include <memory>

class QIODevice;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// Xerces-C's input source over a Qt device, so that files, buffers and Qt
// resources are read alike. systemId names the input in error texts. At most
// maxXmlFileSize bytes are read from the device (see limitReached). An owned
// device is deleted with the last of the source and its streams, since
// Xerces-C deletes the source of an entity while it still reads the stream.
class VxIoDeviceSource : public xercesc::InputSource
{
public:
    VxIoDeviceSource(QIODevice* device, const QString& systemId, bool ownsDevice);
    ~VxIoDeviceSource() override;

    VxIoDeviceSource(const VxIoDeviceSource&) = delete;
    VxIoDeviceSource& operator=(const VxIoDeviceSource&) = delete;

    xercesc::BinInputStream* makeStream() const override;

    // Whether a stream of this source stopped at the size limit.
    bool limitReached() const { return *m_limitReached; }

private:
    std::shared_ptr<QIODevice> m_device;
    std::shared_ptr<bool> m_limitReached;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
