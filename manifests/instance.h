#pragma once

#include "environment/versions/version.h"

#include <QDir>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// Content already on disk: an asset or BSP folder, the version found in it
// and the top-level properties of its "props.json". Loaded once, then read.
class Instance
{
public:
    Instance();
    // An empty value; no caller reads it.
    virtual QVariant emptyValue() const;
    virtual ~Instance();
    // Takes the folder, version and properties of `other`.
    virtual void copyFrom(const Instance& other);

    // Reads the folder: the version from "version.xml" or "version.txt" when
    // one is there, else from "props.json" (core.version), and the top-level
    // properties of "props.json". False when "props.json" cannot be read;
    // problems of a version file are reported but do not fail the load.
    bool load(QueryAPIErrorList* errors, const QDir& directory);

    // Empty until loaded.
    QString directoryPath() const { return m_directoryPath; }
    QDir directory() const { return QDir(m_directoryPath); }
    // Every part absent until one is read.
    const Version& version() const { return m_version; }
    const QMap<QString, QJsonValue>& properties() const { return m_properties; }

private:
    void readInstanceVersion(QueryAPIErrorList* errors, const QDir& directory);
    bool readMiddlewareProperties(QueryAPIErrorList* errors, const QDir& directory, bool takeVersion);

    QString m_directoryPath;
    Version m_version;
    QMap<QString, QJsonValue> m_properties;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
