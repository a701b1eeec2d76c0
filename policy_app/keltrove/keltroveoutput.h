#pragma once

#include "configurator_core/values/vxversion.h"
#include "policy_app/keltrove/vxdeviceinfo.h"
#include "policy_app/keltrove/vxprobeinfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace nimbar {
namespace security {

// The three kinds of Keltrove output the configurator reads. Each parser
// looks at the bytes of one line (line feed and carriage return may still be
// on it) and nothing else, so any byte sequence is a valid input.
class KeltroveOutput
{
public:
    // A line of the device list: a device, the header row or something else.
    struct DeviceRow
    {
        enum class Kind { Device, Header, Unrecognized };

        Kind kind = Kind::Unrecognized;
        VxDeviceInfo device;
        // The trimmed line, for the message about an unrecognised row.
        QString text;
    };

    // "Keltrove: <version>": the text before the last ':' must be the tool's
    // name exactly, the text after it a version of one to four parts.
    static std::optional<config_toolkit::VxVersion> versionFromLine(const QByteArray& line);

    // Four '|'-separated fields, kept untrimmed; "target" in the first field
    // marks the header.
    static DeviceRow deviceRowFromLine(const QByteArray& line);

    // "<name> <id>": split at the later of the last blank and the last tab;
    // a line without either is no probe.
    static std::optional<VxProbeInfo> probeFromLine(const QByteArray& line);

    // The oldest Keltrove the configurator works with, 3.0.0.
    static config_toolkit::VxVersion minimumVersion();

    // Whether the version is older than the minimum. Parts the tool did not
    // print count as 0, so "3" is as new as 3.0.0.
    static bool isOlderThanMinimum(const config_toolkit::VxVersion& version);
};

} // namespace security
} // namespace nimbar
