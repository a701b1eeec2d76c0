#include "xml_documents/validation/vxiodevicesource.h"

#include "xml_documents/validation/vxiodevicestream.h"
#include "xml_documents/validation/xercesstrings.h"

#include <QIODevice>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

VxIoDeviceSource::VxIoDeviceSource(QIODevice* device, const QString& systemId, bool ownsDevice)
    : xercesc::InputSource(xmlChars(systemId))
    , m_device(device)
    , m_ownsDevice(ownsDevice)
{ }

VxIoDeviceSource::~VxIoDeviceSource()
{
    if (m_ownsDevice)
        delete m_device;
}

xercesc::BinInputStream* VxIoDeviceSource::makeStream() const
{
    return new VxIoDeviceStream(m_device, maxXmlFileSize, &m_limitReached);
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
