#pragma once

#include "environment/packs_and_tools/platformdatamap.h"
#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/toolorigin.h"
#include "environment/versions/version.h"

#include <QDir>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class INimbarraEnv;
class ProjectInfo;

// One installed tool: identity, folder, per-platform properties and make
// variables, and its programs. Create with std::make_shared: programs link
// back to it and the environment entries pass it on as a shared pointer.
class Tool : public std::enable_shared_from_this<Tool>
{
public:
    Tool(const ToolOrigin& origin, const QString& id, const QString& name, const Version& version,
         const QDir& directory);
    virtual ~Tool();

    const ToolOrigin& origin() const { return m_origin; }
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const Version& version() const { return m_version; }
    // The absolute folder that holds the tool's props file.
    const QDir& directory() const { return m_directory; }
    const QVector<std::shared_ptr<const Program>>& programs() const { return m_programs; }

    // Free-form properties ("opt.props"), JSON values per platform.
    QJsonValue prop(const QString& key, const QString& platform) const;
    QStringList propKeys(const QString& platform) const;
    bool hasProp(const QString& key, const QString& platform) const;
    void setProp(const QString& key, const QJsonValue& value, const QString& platform);
    void setPropForAll(const QString& key, const QJsonValue& value);

    // Make variables ("opt.tool.make-vars"), text per platform.
    QString makeVar(const QString& key, const QString& platform) const;
    QStringList makeVarKeys(const QString& platform) const;
    bool hasMakeVar(const QString& key, const QString& platform) const;
    void setMakeVar(const QString& key, const QString& value, const QString& platform);
    void setMakeVarForAll(const QString& key, const QString& value);

    // Text values: filled by no description file, only through these calls.
    QString textValue(const QString& key, const QString& platform) const;
    QStringList textValueKeys(const QString& platform) const;
    bool hasTextValue(const QString& key, const QString& platform) const;
    void setTextValue(const QString& key, const QString& value, const QString& platform);
    void setTextValueForAll(const QString& key, const QString& value);

    // Exact comparison of Program::id.
    bool hasProgram(const QString& id) const;
    bool hasProgramWithShortName(const QString& shortName) const;
    // The first program with this short name; null when none.
    std::shared_ptr<const Program> programByShortName(const QString& shortName) const;
    // Programs with an icon, in order.
    QVector<std::shared_ptr<const Program>> programsWithIcon() const;

    // Appends a shared copy of `program`.
    void addProgram(const Program& program);

    // The "VX_TOOL_" and "VX_OPEN_" NAME=VALUE entries for the programs this
    // tool runs, values expanded by the macro evaluator for `project` (may be
    // null); an entry whose value does not expand is left out. Needs the tool
    // to be owned by a shared pointer (std::bad_weak_ptr otherwise).
    QStringList environment(INimbarraEnv* env, std::shared_ptr<ProjectInfo> project) const;

private:
    ToolOrigin m_origin;
    QString m_id;
    QString m_name;
    Version m_version;
    QDir m_directory;
    PlatformDataMap<QJsonValue> m_props;
    PlatformDataMap<QString> m_textValues;
    PlatformDataMap<QString> m_makeVars;
    QVector<std::shared_ptr<const Program>> m_programs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
