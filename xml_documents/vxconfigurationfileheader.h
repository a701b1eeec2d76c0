#pragma once

#include "configurator_core/values/vxversion.h"

#include <QString>

namespace nimbar {
namespace config_toolkit {

// The root data of an XML configuration document: once as read from the
// file, once for the running tools.
struct VxConfigurationFileHeader
{
    QString toolsPackage; // attribute "toolsPackage"
    QString lastSavedWith; // attribute "lastSavedWith"
    VxVersion lastSavedWithVersion; // attribute "lastSavedWithVersion"
    int formatVersion = -1; // attribute "formatVersion"
    QString namespaceUri; // the root's default namespace
    QString suffix; // the file's suffix, or the one the tools expect
    QString applicationLabel; // attribute "app"

    // What messages quote as "Last saved with" and "Current": the application
    // and its version ("[Unknown Version]" for the version "0"), and
    // "'...' from '<toolsPackage>'" when there is a tools package.
    QString toString() const;

    bool operator==(const VxConfigurationFileHeader& other) const;
    bool operator!=(const VxConfigurationFileHeader& other) const { return !(*this == other); }
};

} // namespace config_toolkit
} // namespace nimbar
