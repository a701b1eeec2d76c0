/*
 * Parses Keltrove output one line per call, keeping no state between calls: the version line, a
 * device-list row, a probe line, and a comparison with the oldest supported version. Lines that do
 * not fit give an empty optional or an Unrecognized row.
 */
#include "policy_app/keltrove/keltroveoutput.h"

#include <QStringList>

#include <algorithm>

#include <tuple>

namespace nimbar {
namespace security {

using config_toolkit::VxVersion;

std::optional<VxVersion> KeltroveOutput::versionFromLine(const QByteArray& line)
{
    // Splitting at the last colon turns "Keltrove: 3.1.0" into "Keltrove" and "3.1.0".
    const int colon = line.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    if (line.left(colon).trimmed() != "Keltrove")
        return std::nullopt;
    const config_toolkit::VxResult<VxVersion> version
        = VxVersion::fromString(QString::fromUtf8(line.mid(colon + 1).trimmed()));
    if (!version.isSuccess())
        return std::nullopt;
    return version.value();
}

KeltroveOutput::DeviceRow KeltroveOutput::deviceRowFromLine(const QByteArray& line)
{
    DeviceRow row;
    row.text = QString::fromUtf8(line.trimmed());
    // Empty fields are kept, so "a||c|d" counts four; three or five fields leave the row
    // Unrecognized.
    const QStringList parts = row.text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 4)
        return row;
    if (parts.at(0) == QLatin1String("target")) {
        row.kind = DeviceRow::Kind::Header;
        return row;
    }
    row.kind = DeviceRow::Kind::Device;
    row.device = VxDeviceInfo(parts.at(0), parts.at(1), parts.at(2), parts.at(3));
    return row;
}

std::optional<VxProbeInfo> KeltroveOutput::probeFromLine(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    // The later separator wins: "Probe A\t12" splits at the tab into "Probe A" and "12".
    const int separator = std::max(trimmed.lastIndexOf(' '), trimmed.lastIndexOf('\t'));
    if (separator < 0)
        return std::nullopt;
    VxProbeInfo probe;
    probe.name = QString::fromUtf8(trimmed.left(separator).trimmed());
    probe.id = QString::fromUtf8(trimmed.mid(separator + 1));
    return probe;
}

VxVersion KeltroveOutput::minimumVersion()
{
    return VxVersion(3, 0, 0);
}

bool KeltroveOutput::isOlderThanMinimum(const VxVersion& version)
{
    // Tuples compare from the left: 2.9.9 is older since 2 < 3, while "3" becomes (3,0,0,0) and is
    // not.
    const auto part = [](int value) { return value == -1 ? 0 : value; };
    const VxVersion minimum = minimumVersion();
    return std::make_tuple(part(version.major()), part(version.minor()), part(version.patch()), part(version.build()))
        < std::make_tuple(part(minimum.major()), part(minimum.minor()), part(minimum.patch()), part(minimum.build()));
}

} // namespace security
} // namespace nimbar
