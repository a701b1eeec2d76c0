#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Writes an application whose make files answer "make get_app_info" as an
// application's make files do, for the real GNU make of
// FixtureInstallation::createShellBin(ShellMake::SystemMake):
//
//   <app>/common.mk            the run log rule, included by every make file
//   <app>/Makefile             NBK_TYPE=APPLICATION listing the projects
//   <app>/<name>/Makefile      NBK_TYPE=PROJECT with the 20 project names,
//                              "include ../common.mk"; TOOLCHAIN and TARGET
//                              set with ?= and echoed back
//   <app>/Makefile (combined)  NBK_TYPE=COMBINED, or untyped with older names
//   <app>/bsps/TARGET_<n>/     bsp.mk and props.json
//
// The answers are printed with $(info NAME=value): with PATH holding only the
// shell folder, make runs recipe lines without a shell, so echo is not
// there. Every run appends one line to the run log:
//
//   run <folder> | goals=<goals> | values=<command-line values> | PATH=<path> | VX_TOOLS_PATHS=<value>
//
// Values given to the writers are make text: they must not hold "#" or a
// line end.
class AppFixture
{
public:
    enum Fault {
        NoFault,
        QueryTwo, // NBK_QUERY=2
        MissingName, // the answer lacks NBK_DEVICE (a project) or NBK_BUILD_SUPPORT (the application)
        BadType, // NBK_TYPE=BOGUS
        MakeError, // $(error …) while the make file is read: make fails
        Hang, // after answering, a sleep of 300 s under trap '' INT
        Flood // after answering, endless output
    };

    // `toolsDir` is what the answers name as NBK_TOOLS_DIR; `runLog` the log file.
    AppFixture(const QString& appDir, const QString& toolsDir, const QString& runLog);

    QString appDir() const { return m_appDir; }
    QString runLog() const { return m_runLog; }

    // The application's Makefile listing `projects` (the NBK_PROJECTS text as given).
    void writeApplication(const QString& projects, Fault fault = NoFault) const;
    // <app>/<name>/Makefile; `extra` adds or replaces answer variables.
    void writeProject(const QString& name, const QMap<QString, QString>& extra = {}, Fault fault = NoFault) const;
    // The application's Makefile answering for itself as its only project.
    void writeCombined(const QMap<QString, QString>& extra = {}, Fault fault = NoFault) const;
    // The same without NBK_TYPE and NBK_QUERY, with the older variable names.
    void writeUntyped(const QMap<QString, QString>& extra = {}) const;
    // bsps/TARGET_<name>/ with bsp.mk and props.json; returns the folder.
    QString writeBsp(const QString& name) const;

    // The project answer's variables as make text (before `extra`).
    QMap<QString, QString> projectVariables(const QString& name) const;
    // The run log's lines, empty when make never ran.
    QStringList runs() const;

    // Writes a file below the application folder (relative path) and returns its absolute path.
    QString writeFile(const QString& path, const QByteArray& content) const;

private:
    void writeMakefile(const QString& folder, const QString& includePath, const QMap<QString, QString>& answer,
                       const QStringList& order, Fault fault) const;
    void writeCommon() const;

    QString m_appDir;
    QString m_toolsDir;
    QString m_runLog;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
