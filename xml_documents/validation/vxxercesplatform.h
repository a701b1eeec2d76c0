#pragma once

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// Keeps the Xerces-C platform up while it lives: the constructor initialises
// it (locale "en_US"), the destructor terminates it once. As a member it pairs
// the two even when the owner's constructor throws after it. A failed
// initialisation throws VxXmlParseException and needs no termination.
class VxXercesPlatform
{
public:
    VxXercesPlatform();
    ~VxXercesPlatform();

    VxXercesPlatform(const VxXercesPlatform&) = delete;
    VxXercesPlatform& operator=(const VxXercesPlatform&) = delete;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
