#pragma once

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace nimbar {
namespace config_toolkit {

// One child element of an XML configuration document, read and written by
// the object that the concrete document supplies for it.
class IVxConfigurationFileSection
{
public:
    virtual ~IVxConfigurationFileSection() = default;

    // The element name, which is also the section's key.
    virtual QString name() const = 0;
    // Called on the section's start element; consumes the element up to its
    // end element. May throw xml_utils::VxXmlParseException for a located error.
    virtual void read(QXmlStreamReader& reader, int formatVersion) = 0;
    // Writes the section's element.
    virtual void write(QXmlStreamWriter& writer) = 0;
};

} // namespace config_toolkit
} // namespace nimbar
