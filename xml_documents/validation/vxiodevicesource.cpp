/*
 * Wraps a Qt device as a Xerces-C input source. Each stream it makes shares the device and the
 * limit flag with the source, so either one may outlive the other.
 */
#include "xml_documents/validation/vxiodevicesource.h"

#include "xml_documents/validation/vxiodevicestream.h"
#include "xml_documents/validation/xercesstrings.h"

#include <QIODevice>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// A borrowed device gets a deleter that does nothing, so sharing it never deletes it.
VxIoDeviceSource::VxIoDeviceSource(QIODevice* device, const QString& systemId, bool ownsDevice)
    : xercesc::InputSource(xmlChars(systemId))
    , m_device(ownsDevice ? std::shared_ptr<QIODevice>(device) : std::shared_ptr<QIODevice>(device, [](QIODevice*) {}))
    , m_limitReached(std::make_shared<bool>(false))
{ }

VxIoDeviceSource::~VxIoDeviceSource() = default;

xercesc::BinInputStream* VxIoDeviceSource::makeStream() const
{
    return new VxIoDeviceStream(m_device, maxXmlFileSize, m_limitReached);
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
