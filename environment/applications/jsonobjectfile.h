#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Reads a JSON object file of an asset or BSP folder ("props.json"): a regular
// file of at most 16 MiB, without repeated members, holding an object. On
// failure returns false with the file error or the parse error in `error`.
bool readJsonObjectFile(const QString& path, QJsonObject& object, QString& error);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
