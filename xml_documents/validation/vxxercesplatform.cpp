/*
 * Initialises Xerces-C on construction and terminates it on destruction, turning a failed
 * initialisation into VxXmlParseException.
 */
#include "xml_documents/validation/vxxercesplatform.h"

#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/xercesstrings.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

VxXercesPlatform::VxXercesPlatform()
{
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException& e) {
        // Located at the Xerces-C source file and line that raised it, with column 0, since no
        // document position exists.
        throw VxXmlParseException(QString::fromUtf8(e.getSrcFile()), static_cast<qint64>(e.getSrcLine()), 0,
                                  fromXmlChars(e.getMessage()));
    }
}

VxXercesPlatform::~VxXercesPlatform()
{
    xercesc::XMLPlatformUtils::Terminate();
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
