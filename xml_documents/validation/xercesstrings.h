#pragma once

// Qt's and Xerces-C's strings are both UTF-16: they convert without copying
// the characters through a transcoder.

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C must use UTF-16 characters");

// Valid while text lives and is not changed.
inline const XMLCh* xmlChars(const QString& text)
{
    return reinterpret_cast<const XMLCh*>(text.utf16());
}

inline QString fromXmlChars(const XMLCh* text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text)) : QString();
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
