#pragma once

// The check of the parameter-record fuzz target and of the replay of its
// findings: the first byte picks the protocol (binary, compact, JSON: byte % 3)
// and the record (VxParam, VxPersonality, VxLocationInfo, VxFixup, VxRoute,
// VxDeviceResult: byte / 3 % 6); the rest is read through readRecord. A record
// that reads is written, read again and written again; both writings and both
// text forms must be equal.

#include <QByteArray>
#include <QString>

namespace vxtest {

// What went wrong, or empty (also when the input does not read).
QString recordRoundTripProblem(const QByteArray& input);

} // namespace vxtest
