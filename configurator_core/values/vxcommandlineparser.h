#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbar {
namespace config_toolkit {

// Values of the design-check options.
struct VxCheckOptions
{
    QString mcu;
    QStringList coprocessors;
    QStringList mpnList;
};

// The command-line parser every configurator starts from: the toolkit's
// common options, path helpers, and a processing step that logs the command
// line, drops the arguments meant for the environment library ("@...") and,
// in tolerant mode, reports bad arguments instead of ending the process.
class VxCommandLineParser : public QCommandLineParser
{
    Q_DECLARE_TR_FUNCTIONS(VxCommandLineParser)

public:
    VxCommandLineParser(const QString& description, bool addStandardOptions, const QDir& baseDir);

    const QString appDirOption = QStringLiteral("app-dir");
    const QString designOption = QStringLiteral("design");
    const QString configOption = QStringLiteral("config");
    const QString outputDirOption = QStringLiteral("output-dir");
    const QString libraryOption = QStringLiteral("library");
    const QString cleanOption = QStringLiteral("clean");
    const QString nameOption = QStringLiteral("name");
    const QString checkMcuOption = QStringLiteral("check-mcu");
    const QString checkCoprocessorsOption = QStringLiteral("check-coprocessors");
    const QString checkMpnListOption = QStringLiteral("check-mpn-list");
    // Relative path arguments are resolved against this folder.
    QDir baseDir;

    // Positional arguments declared by the adders; a differing count is reported in tolerant mode.
    int positionalArgumentCount() const { return m_positionalArgumentCount; }
    void setPositionalArgumentCount(int count) { m_positionalArgumentCount = count; }

    void addDesignOption(bool positional);
    void addConfigOption();
    void addAppDirOption(const QString& extra);
    void addLibraryOption(const QString& extra);
    void addOutputDirOption();
    void addCleanOption();
    void addNameOption();
    void addCheckOptions(const QString& mpnListText, const QString& mcuText, const QString& coprocessorsText);

    // QCommandLineParser's addOption, remembering the names, so that callers
    // can ask for an option only when it exists (Qt warns about undefined ones).
    bool addOption(const QCommandLineOption& option);
    bool definesOption(const QString& name) const { return m_definedNames.contains(name); }

    // Absolute against baseDir, with "/" separators; empty stays empty.
    QString resolvePath(const QString& path) const;
    QString pathValue(const QString& optionName) const;
    // The value split on ",", empty parts dropped, each part resolved.
    QStringList pathListValue(const QString& optionName) const;
    // The design option, else the first positional argument, resolved.
    QString designFilePath() const;
    // Empty unless one of the check options is set.
    std::optional<VxCheckOptions> checkOptions() const;

    // Runs the list form on QCoreApplication::arguments().
    void process(const QCoreApplication& application, bool tolerant);
    // Strict (tolerant = false): Qt's processing, which ends the process on
    // help, version and errors. Tolerant: bad options are reported and dropped.
    void process(const QStringList& arguments, bool tolerant);

private:
    int m_positionalArgumentCount = 0;
    QStringList m_definedNames;
};

} // namespace config_toolkit
} // namespace nimbar
