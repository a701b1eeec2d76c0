#pragma once

#include "projects/bsp/bspmodeltypes.h"
#include "projects/bsp/templatejson.h"
#include "projects/bspjson.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class INimbarraEnv;
class ManifestDb;
class Program;
class ProgramRunner;
class QueryAPIErrorList;

// The editing model of one board support package: a folder "TARGET_<name>"
// with "bsp.mk", "props.json", indirect reference files and design files.
// A BSP editor makes one, loads a BSP or creates one from a template, edits
// its makefile variables, devices, components and defines, and launches the
// configurators that edit its design files.
//
// Every failure is an ERROR (or a WARNING) appended to the error list, with
// duplicates skipped, and a false or empty result. Rewrites of "bsp.mk" and
// of template files that replace a BSP file are atomic: a failed write
// leaves the old file whole. Nothing named by a template or a BSP file is
// written or removed outside its folder.
//
// The implementation is split by subject: bspdatamodel.cpp (state, template
// copies, creation, configurator macros), bspmakefile.cpp (loading and the
// makefile), bspdesignfiles.cpp (design files, configurators, template
// files) and bspdevicechange.cpp (device change and questions).
class BSPDataModel : public QObject
{
    Q_OBJECT

public:
    // Looks up "dravik-cli" in the environment's tool database (null when it
    // is missing, reported only when a device change needs it). Throws the
    // environment's runtime error when no tool database is loaded.
    BSPDataModel(QueryAPIErrorList* errors, INimbarraEnv* env);
    ~BSPDataModel() override;

    // State, template copies and creation.
    void clear();
    // Adds the values to the variable's line in memory only; refused as
    // setMakeVariable refuses them, and then nothing changes.
    bool appendMakeVariable(const QString& name, const QStringList& values);
    QStringList additionalDevices();
    QStringList bspComponents();
    QStringList bspDefines();
    // Copies one template file into the BSP with "$$TARGET_MPN$$" replaced;
    // an existing BSP file is replaced atomically. Reports nothing; on
    // failure `reason` (may be null) says why.
    bool copyTemplateFile(const QString& source, const QString& destination, const QString& mpn,
                          QString* reason = nullptr);
    bool createFromTemplate(const QString& name, const QDir& parent, const QString& mpn, const QString& minTools,
                            const QString& templateId, const QString& templateVersion);
    QMap<QString, QString> configuratorMacros(const QString& argumentText, const QString& defaultDesignFile,
                                              const QStringList& mpnList) const;
    bool removeDesignFile(const QString& path);

    // Loading and the makefile.
    bool loadBsp(const QDir& folder, const QString& assetId, const QString& commit);
    bool finishClonedBsp(const QString& assetId, const QString& commit);
    bool parseMakefile(bool checkDevices);
    // "bsp.mk" of the BSP, opened with `mode` when that worked.
    std::shared_ptr<QFile> openMakefile(QIODevice::OpenMode mode);
    bool writeMakefile();
    QStringList makeVariableValues(const QString& name);
    // A name or value that the makefile cannot hold as it is (see
    // canWriteMakeValues) is refused and nothing changes; for
    // setMakeVariables, nothing of the whole map.
    bool setMakeVariable(const QString& name, const QStringList& values);
    bool setMakeVariables(const QMap<QString, QStringList>& variables);
    bool setBspComponents(const QStringList& values);
    bool setBspDefines(const QStringList& values);
    QString device();
    QStringList mpnList();
    QString firstMpn();
    bool replaceDependencies(const QVector<std::shared_ptr<const AssetRequest>>& dependencies);
    QString chipValue(const QString& key);
    bool setChipValue(const QString& key, const QString& value);
    bool setBspCapabilities(const QStringList& capabilities);

    // Design files, configurators and template files.
    bool scanDesignFiles(const QStringList& mpnList);
    bool findConfigurators(const QStringList& mpnList, const QStringList& enabledNames,
                           const QMap<QString, QStringList>& filesByExtension,
                           QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& withFile,
                           QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& withoutFile);
    bool launchConfigurator(const QString& shortName);
    // Brings the template files of the BSP from `oldSet` to `newSet`
    // (destination to source). A BSP file that differs from its old template
    // file, or whose old template file cannot be read, is backed up to
    // ".bak" first; one whose new source cannot be read stays. True when
    // every backup, deletion and copy held.
    bool applyTemplateFiles(const QHash<QString, QString>& oldSet, const QHash<QString, QString>& newSet,
                            const QString& mpn);
    bool loadTemplate(const QString& folder, const QMap<QString, QHash<QString, QString>>& deviceParameters);

    // Device change and questions.
    bool setDeviceSupport(const QString& deviceDataFolder, const QString& templateFolder, const QString& kivraFolder,
                          const QMap<QString, QHash<QString, QString>>& deviceParameters);
    bool questions(const QStringList& mpnList, QVector<BspQuestion>& out);
    QHash<QString, QString> questionFiles(const QVector<BspQuestion>& questions, const QStringList& components,
                                          const QStringList& defines) const;
    bool setAnswers(const QVector<BspQuestion>& questions, const QVector<QString>& answers);
    // Runs "dravik-cli" on "design.nimbar" with the new device list; only a
    // BSP without that file needs no run. A failure to start, a crash, the
    // time limit or exit code 1 fail the change and put the design file
    // back as it was.
    bool runDeviceChange(const QString& device, const QString& additionalDevices);
    // On a failed variable update or tool run, "bsp.mk" and the design file
    // are put back byte for byte.
    bool changeDevice(const QString& newDevice, const QString& additionalDevices,
                      const QMap<QString, QStringList>& variables, const QStringList& enabledNames,
                      const QStringList& capabilitiesToRemove, const QStringList& capabilitiesToAdd,
                      bool noCurrentSelection);

    // How long "dravik-cli" may run before its process group is killed (10 minutes).
    void setDeviceChangeTimeLimit(int milliseconds) { m_deviceChangeTimeLimitMs = milliseconds; }
    void setConfiguratorNames(const QStringList& names) { m_configuratorNames = names; }

    const QDir& bspDir() const { return m_bspDir; }
    const QString& bspName() const { return m_bspName; }
    const QDir& designDir() const { return m_designDir; }
    const QDir& templateDir() const { return m_templateDir; }
    const QStringList& makefileLines() const { return m_makefileLines; }
    const QString& makefileLineEnding() const { return m_makefileLineEnding; }
    const QMap<QString, QVector<MakefileAssignment>>& makefileAssignments() const { return m_makefileAssignments; }
    const QVector<std::shared_ptr<const AssetRequest>>& dependencies() const { return m_dependencies; }
    const QString& depsDirName() const { return m_depsDirName; }
    const QString& deviceSupportLibrary() const { return m_deviceSupportLibrary; }
    const QStringList& configuratorNames() const { return m_configuratorNames; }
    const QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& configurators() const { return m_configurators; }
    const QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& newConfigurators() const
    {
        return m_newConfigurators;
    }
    std::shared_ptr<const Program> deviceConfigurator() const { return m_deviceConfigurator; }
    const TemplateJson* templateJson() const { return m_templateJson.get(); }
    BspJson& bspJson() { return m_bspJson; }
    // A configurator or the device change is running.
    bool isRunning() const { return m_runner != nullptr; }

signals:
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void runnerFinished(bool success);
    void designFilesChanged();
    void errorDetected();

private slots:
    void runnerFinishedSlot(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, bool success);
    void standardOutReadySlot(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);
    void standardErrorReadySlot(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);

private:
    bool report(const QString& text, int severity = 4);
    bool isLoaded();
    bool hasTemplate();
    // Releases the runner once control is back in the event loop: it may be
    // the object whose signal is being delivered.
    void releaseRunner();
    // The parameter set of an MPN, an empty one stored when it had none.
    QHash<QString, QString> parametersOf(const QString& mpn);
    // Whether "bsp.mk" lies in the BSP (no link leads it out); reported when not.
    bool makefileInBsp();
    // Whether `name` is a variable name of the makefile's grammar and every
    // value stays one value on its line (no white space or line break, no
    // '#' or '$', no final '\'); a value that the variable already holds
    // passes as it is. Each refusal is reported.
    bool canWriteMakeValues(const QString& name, const QStringList& values);
    // setMakeVariable without those checks, for values the file itself holds.
    bool storeMakeVariable(const QString& name, const QStringList& values);
    // appendMakeVariable without the checks.
    void appendMakeValues(const QString& name, const QStringList& values);
    QString rebuiltLine(const QString& name, const MakefileAssignment& assignment) const;
    QByteArray encodeMakefileText(const QString& text) const;
    std::shared_ptr<ManifestDb> manifestDatabase() const;
    // Fails the creation: the message, the note that the folder stays, clear().
    bool failCreation(const QString& message);

    QueryAPIErrorList* m_errors;
    INimbarraEnv* m_env;
    QMap<QString, QHash<QString, QString>> m_deviceParameters;
    std::unique_ptr<TemplateJson> m_templateJson;
    std::shared_ptr<const Program> m_deviceConfigurator;
    BspJson m_bspJson;
    QString m_deviceSupportLibrary;
    QDir m_templateDir;
    QDir m_bspDir;
    QDir m_designDir;
    QString m_bspName;
    QStringList m_makefileLines;
    QString m_makefileLineEnding;
    QString m_depsDirName;
    QMap<QString, QVector<MakefileAssignment>> m_makefileAssignments;
    QVector<std::shared_ptr<const AssetRequest>> m_dependencies;
    QStringList m_configuratorNames;
    std::shared_ptr<ProgramRunner> m_runner;
    QMap<QString, std::shared_ptr<BSPConfiguratorInfo>> m_configurators;
    QMap<QString, std::shared_ptr<BSPConfiguratorInfo>> m_newConfigurators;
    // The last design scan found "design.nimbar" (in m_designDir).
    bool m_designFileFound = false;
    // "bsp.mk" was not UTF-8: its lines are Latin-1, so that every byte comes back as read.
    bool m_makefileLatin1 = false;
    int m_deviceChangeTimeLimitMs = 10 * 60 * 1000;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
