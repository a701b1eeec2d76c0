/*
 * Extends QCommandLineParser with the configurators' option set, with resolution of path values
 * against baseDir, and with a tolerant processing mode. Options are added through this class's
 * addOption, which records the names of each accepted option in m_definedNames; adding a
 * positional argument raises m_positionalArgumentCount, which the tolerant error message uses. The
 * caller adds options, then calls process, then reads values through pathValue, pathListValue,
 * designFilePath and checkOptions. In tolerant mode a failed parse is reported on stderr, and also
 * in a dialog in a GUI application, and the arguments are rebuilt from what the parse collected
 * before the final processing.
 */
#include "configurator_core/values/vxcommandlineparser.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/log/vxlogcategory.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>

namespace nimbar {
namespace config_toolkit {

namespace {

// True only when the application object is a QApplication or a subclass of it; a plain
// QCoreApplication, or no instance at all, gives false.
bool isGuiApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Puts extra on its own line after the description, so "A" and "B" give "A\nB"; an empty extra
// leaves the description unchanged.
QString withExtra(const QString& description, const QString& extra)
{
    return extra.isEmpty() ? description : QStringLiteral("%1\n%2").arg(description, extra);
}

// Restores the command-line spelling of an option name: "l" gives "-l" and "library" gives
// "--library".
QString optionArgument(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

// With addStandardOptions the parser gets help, version, the design option with its positional
// slot, the application directory and library options with no extra text, and the three check
// options; otherwise the caller adds options itself.
VxCommandLineParser::VxCommandLineParser(const QString& description, bool addStandardOptions, const QDir& baseDir)
    : baseDir(baseDir)
{
    setApplicationDescription(description);
    if (addStandardOptions) {
        addHelpOption();
        addVersionOption();
        addDesignOption(true);
        addAppDirOption(QString());
        addLibraryOption(QString());
        addCheckOptions(
            tr("Checks the MPN list against the contents of the design file. [comma separated list]"),
            tr("Checks the combined device and additional devices against the contents of the design file."),
            tr("Checks the combined device and additional devices against the contents of the design file. "
               "[comma separated list]"));
    }
}

// When positional is set, the same description also names an optional positional argument, and the
// count that the tolerant error message checks goes up by one.
void VxCommandLineParser::addDesignOption(bool positional)
{
    const QString description = tr("Opens the *.nimbar\nfile provided.");
    addOption(QCommandLineOption({QStringLiteral("d"), designOption}, description, QStringLiteral("design_file")));
    if (positional) {
        addPositionalArgument(QStringLiteral("[design_file]"), description);
        ++m_positionalArgumentCount;
    }
}

void VxCommandLineParser::addConfigOption()
{
    addOption(QCommandLineOption({QStringLiteral("c"), configOption}, tr("Path to the\nconfiguration file."),
                                 QStringLiteral("config_file")));
    // The positional form is offered only in a GUI application, so a console tool counts no
    // positional argument for this option.
    if (isGuiApplication()) {
        addPositionalArgument(QStringLiteral("[config_file]"), tr("Opens the configuration file provided."));
        ++m_positionalArgumentCount;
    }
}

void VxCommandLineParser::addAppDirOption(const QString& extra)
{
    addOption(QCommandLineOption(
        appDirOption, withExtra(tr("Opens all files in the context of the provided application/project."), extra),
        QStringLiteral("application_directory")));
}

void VxCommandLineParser::addLibraryOption(const QString& extra)
{
    addOption(QCommandLineOption(
        {QStringLiteral("l"), libraryOption},
        withExtra(tr("Path(s) to the device support libraries (including file name). [comma separated list]"), extra),
        QStringLiteral("library")));
}

void VxCommandLineParser::addOutputDirOption()
{
    addOption(QCommandLineOption({QStringLiteral("o"), outputDirOption},
                                 tr("The path to the\ngenerated source directory. It is either an absolute path "
                                    "or a path relative to the configuration file parent directory."),
                                 QStringLiteral("dir")));
}

void VxCommandLineParser::addCleanOption()
{
    addOption(QCommandLineOption(cleanOption, tr("Removes the generated files from the output folder.")));
}

void VxCommandLineParser::addNameOption()
{
    addOption(QCommandLineOption({QStringLiteral("n"), nameOption},
                                 tr("Peripheral instance name.\nUse \"-n\" for the UNIX system (For more details, "
                                    "see: ICCCM section 4.1.2.5. WM_CLASS Property)."),
                                 QStringLiteral("name")));
}

void VxCommandLineParser::addCheckOptions(const QString& mpnListText, const QString& mcuText,
                                          const QString& coprocessorsText)
{
    // The MCU and coprocessor options carry this prefix with their own text filled into %1.
    const QString deprecated = tr("[DEPRECATED] Replaced by --check-mpn-list. %1");
    addOption(QCommandLineOption(checkMpnListOption, mpnListText, tr("mpn-list")));
    addOption(QCommandLineOption(checkMcuOption, deprecated.arg(mcuText), tr("mpn")));
    addOption(QCommandLineOption(checkCoprocessorsOption, deprecated.arg(coprocessorsText), tr("mpn-list")));
}

// Shadows the base addOption so that names are recorded only when the base accepts the option; a
// rejected option, such as one with a name already in use, returns false and leaves m_definedNames
// unchanged.
bool VxCommandLineParser::addOption(const QCommandLineOption& option)
{
    if (!QCommandLineParser::addOption(option))
        return false;
    m_definedNames.append(option.names());
    return true;
}

// An empty path stays empty rather than resolving to baseDir itself; a relative path is taken
// against baseDir, an absolute one is kept, and the separators are then turned into forward
// slashes.
QString VxCommandLineParser::resolvePath(const QString& path) const
{
    if (path.isEmpty())
        return QString();
    return QDir::fromNativeSeparators(baseDir.absoluteFilePath(path));
}

QString VxCommandLineParser::pathValue(const QString& optionName) const
{
    return resolvePath(value(optionName));
}

QStringList VxCommandLineParser::pathListValue(const QString& optionName) const
{
    QStringList paths;
    // Empty parts are dropped, so "a,,b" gives two resolved paths and an unset option gives an
    // empty list.
    const QStringList parts = value(optionName).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        paths.append(resolvePath(part));
    return paths;
}

QString VxCommandLineParser::designFilePath() const
{
    // The option wins over the positional argument, and only the first positional argument is
    // used; with neither, the result is empty.
    QString path = value(designOption);
    if (path.isEmpty()) {
        const QStringList positional = positionalArguments();
        if (!positional.isEmpty())
            path = positional.first();
    }
    return resolvePath(path);
}

std::optional<VxCheckOptions> VxCommandLineParser::checkOptions() const
{
    // Null when none of the three check options is given.
    if (!isSet(checkMcuOption) && !isSet(checkCoprocessorsOption) && !isSet(checkMpnListOption))
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[\r, ]"));
    VxCheckOptions options;
    options.mcu = value(checkMcuOption);
    // Splits on carriage returns, commas and spaces with empty parts dropped, so "A, B" gives A
    // and B; the MCU value is kept whole.
    options.coprocessors = value(checkCoprocessorsOption).split(separators, Qt::SkipEmptyParts);
    options.mpnList = value(checkMpnListOption).split(separators, Qt::SkipEmptyParts);
    return options;
}

void VxCommandLineParser::process(const QCoreApplication& application, bool tolerant)
{
    // The arguments come from QCoreApplication::arguments(), not from this parameter.
    Q_UNUSED(application)
    process(QCoreApplication::arguments(), tolerant);
}

void VxCommandLineParser::process(const QStringList& arguments, bool tolerant)
{
    qCInfo(lcLocal).noquote() << QStringLiteral("Command line=")
            + QDir::fromNativeSeparators(QCoreApplication::arguments().join(QLatin1Char(' ')));

    // "@" arguments set test variables of the environment library, which reads them itself.
    QStringList remaining;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1Char('@')))
            remaining.append(argument);
    }

    // In strict mode, or after a clean parse, the base process handles help, version and errors
    // itself and ends the process on an error.
    if (!tolerant || parse(remaining)) {
        QCommandLineParser::process(remaining);
        return;
    }

    QString message = errorText() + QLatin1Char('\n');
    QStringList repaired;
    // The first argument is the program name, and parsing skips it, so it must lead the rebuilt
    // list.
    if (!remaining.isEmpty())
        repaired.append(remaining.first());
    QStringList names = optionNames();
    // optionNames lists a name once for each time it was given, while values returns all of that
    // name's values, so a repeated name would duplicate them.
    names.removeDuplicates();
    for (const QString& name : qAsConst(names)) {
        // Flags hold no values and are not carried over. An explicitly empty
        // value is kept, since dropping it would leave the option without its
        // value and end the process in the final processing.
        const QStringList optionValues = values(name);
        for (const QString& optionValue : optionValues) {
            // Each value becomes its own pair, so two library values give "-l a -l b".
            repaired.append(optionArgument(name));
            repaired.append(optionValue);
        }
    }
    const QStringList positional = positionalArguments();
    if (!positional.isEmpty()) {
        // Positional arguments follow "--" so that one starting with a dash is not read as an
        // option again.
        repaired.append(QStringLiteral("--"));
        repaired.append(positional);
        // For example, one expected positional argument and two received add "Expected 1
        // positional argument(s), received 2".
        if (positional.size() != m_positionalArgumentCount) {
            message += QStringLiteral("Expected %1 positional argument(s), received %2\n")
                           .arg(m_positionalArgumentCount)
                           .arg(positional.size());
        }
    }

    const QByteArray bytes = message.toUtf8();
    // Written as raw UTF-8 and flushed at once, so the report is on stderr before any dialog opens
    // or processing ends.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);

    // Only a GUI application adds the help text and shows the warning dialog; a console tool gets
    // the stderr report alone.
    if (isGuiApplication()) {
        message += QLatin1Char('\n') + helpText();
        VxDialogs::instance().warning(QApplication::activeWindow(), tr("Command line arguments:"), message);
    }

    // The repaired list holds only what the first parse collected, and the base process still
    // honours help and version in it.
    QCommandLineParser::process(repaired);
}

} // namespace config_toolkit
} // namespace nimbar
