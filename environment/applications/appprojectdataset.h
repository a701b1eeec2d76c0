#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QIODevice;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The NAME=value variables of one "make get_app_info" answer (of an
// application or of one project) under their canonical names. It is also the
// content of the ".nbkqueryapi" cache file that spares a make run while the
// make files are unchanged.
class AppProjectDataSet
{
public:
    AppProjectDataSet() = default;
    AppProjectDataSet(const AppProjectDataSet&) = default;
    AppProjectDataSet& operator=(const AppProjectDataSet&) = default;
    virtual ~AppProjectDataSet() = default;

    // Stores a received variable: older names become canonical, unknown
    // names are dropped.
    void set(const QString& name, const QString& value);
    void setType(const QString& value);

    QString value(const QString& name) const;
    int intValue(const QString& name, bool* ok = nullptr) const;
    const QMap<QString, QString>& variables() const { return m_variables; }
    bool defaultsApplied() const { return m_defaultsApplied; }

    void applyDefaults();

    bool hasType() const;
    bool isApplication() const;
    bool isProjectType() const;
    bool hasValidType() const;
    bool hasComponentData() const;

    bool hasAllApplicationNames() const;
    bool hasAllProjectNames() const;
    QStringList missingApplicationNames() const;
    QStringList missingProjectNames() const;

    // True only when the file is a complete cache file recorded for this
    // very path; the variables read stay in the set either way.
    bool readFromFile(const QString& path);
    // Replaces the file atomically; false when it cannot be written.
    bool writeToFile(const QString& path) const;
    // Writes the cache form, recording `path` in the first line, then
    // closes the device; false when the device refuses the bytes.
    bool write(const QString& path, QIODevice& device) const;

    // Builds the process-wide name tables; later calls do nothing.
    static void initNameTables();

private:
    QByteArray cacheBytes(const QString& path) const;
    QStringList missingNames(const QStringList& table) const;

    bool m_defaultsApplied = false;
    QMap<QString, QString> m_variables;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
