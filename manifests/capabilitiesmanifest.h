#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/capabilitydef.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Reading and writing "capabilities-manifest.json". `fileText` names the
// document in the messages; problems go to `errors` and nothing throws.

// The definitions of a document, in document order. A document that repeats
// a member name in one object is refused before it is parsed.
QVector<CapabilityDef> readCapabilitiesManifest(const QByteArray& bytes, const QString& fileText,
                                                QueryAPIErrorList* errors);
// The definitions of one array; the first of each token stays.
QVector<CapabilityDef> readCapabilityArray(const QJsonArray& array, const QString& fileText, const QString& basePath,
                                           QueryAPIErrorList* errors);
// One definition, or an empty one (no token) when any field fails its check.
CapabilityDef readCapability(const QJsonObject& object, const QString& fileText, const QString& path,
                             QueryAPIErrorList* errors);

// The indented document, definitions sorted by token.
QByteArray writeCapabilitiesManifest(const QVector<CapabilityDef>& definitions);
QJsonArray capabilitiesToJsonArray(const QVector<CapabilityDef>& definitions);
QJsonObject capabilityToJson(const CapabilityDef& definition);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
