#pragma once

#include "environment/installation/isettings.h"
#include "environment/installation/settingdefinition.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;
class QueryAPIErrorList;

// The store behind "settings.json", the small per-user file that every tool
// of the environment shares. Environment variables may fix single settings.
// Changes are written under "settings.json.lock" after re-reading the file,
// so members of other tools and concurrent changes of other settings survive.
// Used from the thread of its environment object only.
class Settings : public ISettings
{
public:
    static constexpr int kDefaultLockTimeoutMs = 10000;

    // Neither pointer is owned; every error of the store goes to `errors`.
    Settings(QueryAPIErrorList* errors, Logger* logger);

    QVariant value(int id) override;
    SettingValue setting(int id) override;
    bool hasValue(int id) override;
    bool setValue(int id, const QVariant& value) override;

    QString filePath() const { return m_filePath; }

    // How long a change waits for another program's lock before giving up.
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

private:
    enum class ReadStatus { Missing, Unchanged, Failed, Read };
    struct FileRead
    {
        ReadStatus status = ReadStatus::Failed;
        QJsonObject root;
    };
    struct ValuesRead
    {
        ReadStatus status = ReadStatus::Failed;
        QMap<int, QVariant> values;
    };

    bool fileChanged() const;
    FileRead readFile(bool force);
    bool parseValues(const QJsonObject& root, QMap<int, QVariant>& values);
    ValuesRead readValues(bool force);
    void refresh(bool force);
    void resolve(const QMap<int, QVariant>& fileValues);
    bool write();

    void report(const QString& message);
    void debug(const QString& message);

    QueryAPIErrorList* m_errors;
    Logger* m_logger;
    QMap<int, QPair<QVariant, bool>> m_effectiveValues;
    QMap<int, SettingDefinition> m_definitions;
    QDateTime m_lastReadTime;
    QString m_filePath;
    int m_lockTimeoutMs = kDefaultLockTimeoutMs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
