#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class INimbarraEnv;
class ProgramRunner;
class ProjectInfo;
class QueryAPIErrorList;
class Tool;

// One program a tool provides: an executable or a make target, with the
// kinds of file it opens, its code generators and compatibility data.
// Built by the tool scanner from a props file and immutable once its tool
// is in the database.
class Program : public std::enable_shared_from_this<Program>
{
public:
    // A generator the program offers: "args" run over "sources" to "outputs".
    struct CodeGenerator
    {
        QString name;
        QStringList sources;
        QStringList outputs;
        QString args;
        QStringList passes;
    };

    Program(std::weak_ptr<const Tool> tool, const QString& id, const QString& displayName, const QString& exe,
            const QString& type);
    // Copies every field including the tool link; the copy's own
    // shared-from-this link starts empty.
    Program(const Program& other);
    Program& operator=(const Program&) = delete;
    virtual ~Program();

    std::weak_ptr<const Tool> tool() const { return m_tool; }
    const QString& id() const { return m_id; }
    // "bsp", "project", "all" or "none".
    const QString& type() const { return m_type; }
    // Relative to the tool's folder; ends with ".exe" when not empty.
    const QString& exe() const { return m_exe; }
    const QString& icon() const { return m_icon; }
    const QString& displayName() const { return m_displayName; }
    const QStringList& priorityExtensions() const { return m_priorityExtensions; }
    const QStringList& extensions() const { return m_extensions; }
    const QStringList& fileNames() const { return m_fileNames; }
    const QStringList& platforms() const { return m_platforms; }
    const QString& cmdMakeTarget() const { return m_cmdMakeTarget; }
    // Argument text of the program's Open profile.
    const QString& openFile() const { return m_openFile; }
    // Argument text of the program's New profile.
    const QString& newFile() const { return m_newFile; }
    const QVector<std::shared_ptr<CodeGenerator>>& codeGenerators() const { return m_codeGenerators; }
    const QStringList& prjMakeTargets() const { return m_prjMakeTargets; }
    const QStringList& appMakeTargets() const { return m_appMakeTargets; }
    const QMap<QString, QString>& makeVars() const { return m_makeVars; }
    const QString& shortName() const { return m_shortName; }
    const QMap<QString, QString>& compatOpen() const { return m_compatOpen; }

    bool hasIcon() const { return !m_icon.isEmpty(); }

    // Launching (programrunner.cpp). Profiles: 1 New ("new-file"), 2 Open
    // ("open-file"), 0 a code generator's "args". Each factory needs the
    // program to be owned by a shared pointer (std::bad_weak_ptr otherwise).
    enum Profile : int { CodeGeneratorProfile = 0, NewProfile = 1, OpenProfile = 2 };
    // A runner with exactly these arguments.
    std::shared_ptr<ProgramRunner> createRunner(const QStringList& arguments) const;
    // A runner with the profile's expanded arguments, without a project;
    // null with an error entry when they cannot be built.
    std::shared_ptr<ProgramRunner> createProfileRunner(int profile, INimbarraEnv* env,
                                                       const QMap<QString, QString>& variables,
                                                       QueryAPIErrorList* errors,
                                                       std::shared_ptr<CodeGenerator> generator) const;
    std::shared_ptr<ProgramRunner> createCodeGeneratorRunner(int profile, INimbarraEnv* env, ProjectInfo* project,
                                                             const QMap<QString, QString>& variables,
                                                             QueryAPIErrorList* errors,
                                                             std::shared_ptr<CodeGenerator> generator) const;
    // Expands the profile's text and splits it at blanks into `arguments`.
    bool buildArguments(int profile, INimbarraEnv* env, ProjectInfo* project, QStringList& arguments,
                        const QMap<QString, QString>& variables, QueryAPIErrorList* errors,
                        const std::shared_ptr<CodeGenerator>& generator) const;
    // The pseudo-variable names the profile's text uses, in order.
    QStringList profileVariables(int profile) const;

    // Filled by the tool scanner before the program is added to its tool.
    void setIcon(const QString& icon) { m_icon = icon; }
    void setPriorityExtensions(const QStringList& list) { m_priorityExtensions = list; }
    void setExtensions(const QStringList& list) { m_extensions = list; }
    void setFileNames(const QStringList& list) { m_fileNames = list; }
    void setPlatforms(const QStringList& list) { m_platforms = list; }
    void setCmdMakeTarget(const QString& target) { m_cmdMakeTarget = target; }
    void setOpenFile(const QString& args) { m_openFile = args; }
    void setNewFile(const QString& args) { m_newFile = args; }
    void addCodeGenerator(const CodeGenerator& generator);
    void setPrjMakeTargets(const QStringList& list) { m_prjMakeTargets = list; }
    void setAppMakeTargets(const QStringList& list) { m_appMakeTargets = list; }
    void setMakeVars(const QMap<QString, QString>& vars) { m_makeVars = vars; }
    void setShortName(const QString& name) { m_shortName = name; }
    void setCompatOpen(const QMap<QString, QString>& entries) { m_compatOpen = entries; }

private:
    std::weak_ptr<const Tool> m_tool;
    QString m_id;
    QString m_type;
    QString m_exe;
    QString m_icon;
    QString m_displayName;
    QStringList m_priorityExtensions;
    QStringList m_extensions;
    QStringList m_fileNames;
    QStringList m_platforms;
    QString m_cmdMakeTarget;
    QString m_openFile;
    QString m_newFile;
    QVector<std::shared_ptr<CodeGenerator>> m_codeGenerators;
    QStringList m_prjMakeTargets;
    QStringList m_appMakeTargets;
    QMap<QString, QString> m_makeVars;
    QString m_shortName;
    QMap<QString, QString> m_compatOpen;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
