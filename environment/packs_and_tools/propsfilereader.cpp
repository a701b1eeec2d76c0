/*
 * Reads one tool's "props.json" into a Tool. processTool opens and parses the file, readCore
 * builds the tool from the required "core" section, and readOptional fills it from the optional
 * "opt" section's "tool", "props" and "programs" entries, in that order. Each program entry
 * becomes a Program through readProgram, which hands work to the string, array, code-generator and
 * compat readers. Each problem is reported with the file path and a dotted property context such
 * as "opt.programs[2].code-gen", and a false result keeps the tool out of the caller's list.
 * Missing exe or icon files only raise warnings.
 */
#include "environment/packs_and_tools/toolscanner.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/jsoncomments.h"
#include "environment/installation/jsonscanner.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <stdexcept>

// The props-file half of ToolScanner: one "props.json" read into one tool.
// The folder walk that finds the files is in toolscanner.cpp.

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Null, array, object and undefined values are not scalar. Scalars are the only value kinds a tool
// make variable or property may hold, either directly or per platform.
bool isScalar(const QJsonValue& value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

// Leaves `out` unchanged when the member is missing or is not a string.
bool readStringMember(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Rejects a version whose text makes the constructor throw std::runtime_error, and one whose major
// part is negative; `out` is written only on success.
bool readVersionMember(const QJsonObject& object, const QString& key, Version& out)
{
    QString text;
    if (!readStringMember(object, key, text))
        return false;
    try {
        const Version version(text);
        if (version.major < 0)
            return false;
        out = version;
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Trimmed, one leading "." dropped, repeats left out.
QStringList extensionList(const QStringList& entries)
{
    QStringList result;
    // For [" .cpp", "cpp", "..h"] the result is ["cpp", ".h"]. The first entry is trimmed and then
    // loses its dot, the second repeats it, and "..h" loses only one dot. Comparison is
    // case-sensitive, so "CPP" would be kept beside "cpp".
    for (QString entry : entries) {
        entry = entry.trimmed();
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

QStringList withoutRepeats(const QStringList& entries)
{
    // Keeps the first occurrence of each entry in its original order. Comparison is case-sensitive
    // and entries are not trimmed.
    QStringList result;
    for (const QString& entry : entries) {
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

} // namespace

bool ToolScanner::processTool(const QString& propsFile, const ToolOrigin& origin, QVector<std::shared_ptr<Tool>>& found)
{
    const QFileInfo info(propsFile);
    // A folder without a props file is not a tool. It is logged at info level only and counts as
    // success, so the caller's scan goes on.
    if (!info.exists()) {
        log(QueryAPIError::SeverityInfo,
            QStringLiteral("ToolsScanner: directory '") + info.absolutePath()
                + QStringLiteral("' does not contain a 'props.json' file. It is not a tool and has been skipped."));
        return true;
    }
    // readPropsFile has already reported any open, scan or parse failure, so this returns false
    // without a second message.
    const QJsonObject object = readPropsFile(info);
    if (object.isEmpty())
        return false;
    log(QueryAPIError::SeverityDebug,
        QStringLiteral("ToolScanner: processTool: directory '") + info.absolutePath()
            + QStringLiteral("' - found props.json file"));

    // readCore reports its own failure, and a tool without a valid core is dropped.
    const std::shared_ptr<Tool> tool = readCore(propsFile, object, origin);
    if (!tool)
        return false;
    // The "opt" section is optional. Without it the tool has no make variables, properties or
    // programs.
    const auto opt = object.constFind(QStringLiteral("opt"));
    if (opt != object.constEnd()) {
        if (!opt.value().isObject()) {
            report(QStringLiteral("ToolsScanner: props file '%1' contains the 'opt' entry, but it is not an object - "
                                  "malformed property file")
                       .arg(propsFile),
                   QueryAPIError::SeverityError);
            return false;
        }
        // Any failure in the optional sections drops the whole tool, even when parts of it were
        // already filled.
        if (!readOptional(propsFile, opt.value().toObject(), tool))
            return false;
    }
    // Only a tool read without failure reaches the caller's list.
    found.append(tool);
    return true;
}

QJsonObject ToolScanner::readPropsFile(const QFileInfo& info)
{
    QString reason;
    QJsonObject object;
    QFile file(info.absoluteFilePath());
    if (!openRegularFileForReading(file)) {
        reason = QStringLiteral("cannot open the props file");
    } else {
        // Line comments are stripped first, so the scanner and the Qt parser both see plain JSON.
        // The scanner's finding is checked before Qt parses, and the first stage that fails
        // supplies the single reason reported.
        const QByteArray bytes = stripLineComments(file.readAll());
        const JsonScanner::Finding finding = JsonScanner::scan(bytes);
        if (finding.problem != JsonScanner::Problem::None) {
            reason = JsonScanner::describe(finding);
        } else {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                reason = parseError.errorString();
            else if (document.isNull() || !document.isObject())
                reason = QStringLiteral("the JSON file was empty or did not contain a top-level object");
            else
                object = document.object(); // "{}" comes back empty and unreported: processTool fails it silently
        }
    }
    if (!reason.isEmpty()) {
        report(QStringLiteral("ToolsScanner error when processing '") + info.absoluteFilePath() + QStringLiteral("': ")
                   + reason,
               QueryAPIError::SeverityError);
    }
    return object;
}

std::shared_ptr<Tool> ToolScanner::readCore(const QString& path, const QJsonObject& object, const ToolOrigin& origin)
{
    // Each failed check overwrites `reason`, so when several core members are bad only the last
    // one is reported. For a file missing both core.id and core.version, the message names the
    // version.
    QString reason;
    QString id;
    QString name;
    Version version;
    const QJsonValue core = object.value(QStringLiteral("core"));
    if (!core.isObject()) {
        reason = QStringLiteral("does not contain a 'core' section or it is not a JSON object");
    } else {
        const QJsonObject coreObject = core.toObject();
        if (!readStringMember(coreObject, QStringLiteral("id"), id))
            reason = QStringLiteral("does not contain core.id or it is not a string");
        if (!readStringMember(coreObject, QStringLiteral("name"), name))
            reason = QStringLiteral("does not contain core.name or it is not a string");
        if (!readVersionMember(coreObject, QStringLiteral("version"), version))
            reason = QStringLiteral("is missing or contains an invalid version string");
    }
    if (!reason.isEmpty()) {
        report(QStringLiteral("ToolsScanner: props file '%1' error -- ").arg(path) + reason,
               QueryAPIError::SeverityError);
        return nullptr;
    }
    // The tool's directory is the folder that holds the props file. checkProgramFile later
    // resolves program exe and icon paths against it.
    return std::make_shared<Tool>(origin, id, name, version, QDir(QFileInfo(path).absolutePath()));
}

bool ToolScanner::readOptional(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool)
{
    // The checks short-circuit: a bad "tool" section skips "props" and "programs", and a bad
    // "props" section skips "programs".
    return readToolSection(path, opt, tool) && readProps(path, opt, tool) && readPrograms(path, opt, tool);
}

bool ToolScanner::readToolSection(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool)
{
    const auto section = opt.constFind(QStringLiteral("tool"));
    if (section == opt.constEnd())
        return true;
    if (!section.value().isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the 'tool' entry, but it is not an object")
                   .arg(path),
               QueryAPIError::SeverityError);
        return false;
    }
    // A missing or non-object "make-vars" converts to an empty object, so it is ignored rather
    // than reported.
    const QJsonObject makeVars = section.value().toObject().value(QStringLiteral("make-vars")).toObject();
    bool result = true;
    // readPlatformValue always finds the key here, because the key comes from the same object. A
    // failing variable is skipped so the others are still read, but the section as a whole still
    // fails.
    for (const QString& key : makeVars.keys()) {
        QMap<QString, QJsonValue> values;
        if (!readPlatformValue(path, makeVars, QStringLiteral("opt.tool.make-vars"), key, values)) {
            result = false;
            continue;
        }
        // Make variables are text: a number or a boolean gives an empty text.
        if (values.size() == 1 && values.contains(QString())) {
            // A scalar comes back under the empty platform name and is stored for all platforms.
            // An object holding one entry keyed by an empty name takes the same path.
            tool->setMakeVarForAll(key, values.first().toString());
        } else {
            // Otherwise each platform name gets its own value. An empty platform object sets
            // nothing for this key.
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                tool->setMakeVar(key, it.value().toString(), it.key());
        }
    }
    return result;
}

bool ToolScanner::readProps(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool)
{
    const auto section = opt.constFind(QStringLiteral("props"));
    if (section == opt.constEnd())
        return true;
    if (!section.value().isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the 'props' entry, but it is not an object")
                   .arg(path),
               QueryAPIError::SeverityError);
        return false;
    }
    const QJsonObject props = section.value().toObject();
    for (const QString& key : props.keys()) {
        QMap<QString, QJsonValue> values;
        // Unlike make variables, the first bad property stops the section, and the remaining keys
        // are not read.
        if (!readPlatformValue(path, props, QStringLiteral("opt.props"), key, values))
            return false;
        if (values.size() == 1 && values.contains(QString())) {
            // Properties keep their JSON value, so numbers and booleans stay typed here rather
            // than becoming text.
            tool->setPropForAll(key, values.first());
        } else {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                tool->setProp(key, it.value(), it.key());
        }
    }
    return true;
}

bool ToolScanner::readPlatformValue(const QString& path, const QJsonObject& object, const QString& section,
                                    const QString& key, QMap<QString, QJsonValue>& out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        report(QStringLiteral("ToolsScanner: props file '%1' the '%2' section is missing the property '%3'")
                   .arg(path, section, key),
               QueryAPIError::SeverityError);
        return false;
    }
    const QJsonValue value = it.value();
    // A scalar is returned under the empty platform name, which the callers treat as a value for
    // all platforms.
    if (isScalar(value)) {
        out.insert(QString(), value);
        return true;
    }
    if (value.isObject()) {
        const QJsonObject platforms = value.toObject();
        // Each member of an object value is one platform's value. A non-scalar member fails the
        // whole key, although entries already inserted into `out` stay there.
        for (auto p = platforms.constBegin(); p != platforms.constEnd(); ++p) {
            if (!isScalar(p.value())) {
                report(QStringLiteral("ToolsScanner: props file '%1' the property '%2.%3.%4' has a value that is "
                                      "not a string, number, or boolean")
                           .arg(path, section, key, p.key()),
                       QueryAPIError::SeverityError);
                return false;
            }
            out.insert(p.key(), p.value());
        }
        return true;
    }
    report(QStringLiteral("ToolsScanner: props file '%1' the property '%2.%3 has a value that is neither platform "
                          "specific, nor a string, number, or boolean")
               .arg(path, section, key),
           QueryAPIError::SeverityError);
    return false;
}

bool ToolScanner::readPrograms(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool)
{
    const auto section = opt.constFind(QStringLiteral("programs"));
    if (section == opt.constEnd())
        return true;
    if (!section.value().isArray()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the 'programs' entry, but it is not an array")
                   .arg(path),
               QueryAPIError::SeverityError);
        return false;
    }
    const QJsonArray programs = section.value().toArray();
    bool result = true;
    for (int i = 0; i < programs.size(); ++i) {
        const QJsonValue element = programs.at(i);
        if (!element.isObject()) {
            // The report numbers entries from 1, while the context built below for later messages
            // counts from 0.
            report(QStringLiteral("ToolsScanner: props file '%1' entry %2 in the 'programs' array is not an object")
                       .arg(path)
                       .arg(i + 1),
                   QueryAPIError::SeverityError);
            return false;
        }
        const QString context = QStringLiteral("opt.programs[%1]").arg(i);
        // readProgram is called before `result` is tested, so every program is read and reported
        // even after an earlier one failed. One bad program still fails the section and therefore
        // the tool.
        result = readProgram(path, element.toObject(), context, tool) && result;
    }
    return result;
}

bool ToolScanner::readProgram(const QString& path, const QJsonObject& object, const QString& context,
                              const std::shared_ptr<Tool>& tool)
{
    const auto has = [&object](const char* key) { return object.contains(QLatin1String(key)); };

    QString id;
    // The id is read first, so a program without one is reported before anything else about it.
    if (!readRequiredString(path, object, context, QStringLiteral("id"), id))
        return false;
    // Giving both an exe and a make target is only a warning, and reading continues with both.
    if (has("exe") && has("cmd-make-target")) {
        report(QStringLiteral("ToolsScanner: props file '%1': '%2.%3' cannot be used with '%2.%4'")
                   .arg(path, context, QStringLiteral("exe"), QStringLiteral("cmd-make-target")),
               QueryAPIError::SeverityWarning);
    }
    QString exe;
    QString displayName;
    QString type;
    // The exe is optional. When it is absent it stays empty and no suffix is added.
    if (has("exe") && !readRequiredString(path, object, context, QStringLiteral("exe"), exe))
        return false;
    if (!readRequiredString(path, object, context, QStringLiteral("display-name"), displayName))
        return false;
    if (!readRequiredString(path, object, context, QStringLiteral("type"), type))
        return false;
    // When the suffix is ".exe", "bin/run" becomes "bin/run.exe", while "bin/run.exe" is left as
    // it is.
    const QString suffix = executableSuffix();
    if (!exe.isEmpty() && !exe.endsWith(suffix))
        exe += suffix;
    static const QStringList kTypes
        = {QStringLiteral("bsp"), QStringLiteral("project"), QStringLiteral("all"), QStringLiteral("none")};
    // The type is checked only after all three strings are read, so a missing display name is
    // reported before a bad type.
    if (!kTypes.contains(type)) {
        report(QStringLiteral("the property '%2.type' is invalid, must be 'bsp', 'project', or 'all', or'none'.")
                   .arg(context),
               QueryAPIError::SeverityError);
        return false;
    }

    // The program keeps a weak link to the tool, converted from the shared pointer.
    Program program(tool, id, displayName, exe, type);
    QString text;
    QStringList list;
    if (!readRequiredString(path, object, context, QStringLiteral("short-name"), text))
        return false;
    program.setShortName(text);

    // Member tables for the optional fields. Each entry pairs a JSON key with its setter and, for
    // lists, an optional normaliser.
    struct StringMember
    {
        const char* key;
        void (Program::*set)(const QString&);
    };
    struct ListMember
    {
        const char* key;
        void (Program::*set)(const QStringList&);
        QStringList (*normalise)(const QStringList&);
    };
    // An absent key leaves the member at its default, while a present key of the wrong type fails
    // the program. `text` is shared between members, but readRequiredString overwrites it on
    // success.
    const auto readString = [&](const StringMember& member) {
        if (!has(member.key))
            return true;
        if (!readRequiredString(path, object, context, QLatin1String(member.key), text))
            return false;
        (program.*member.set)(text);
        return true;
    };
    const auto readList = [&](const ListMember& member) {
        if (!has(member.key))
            return true;
        // readStringArray appends to its output, so the shared list is cleared before each member
        // is read.
        list.clear();
        if (!readStringArray(path, object, context, QLatin1String(member.key), list))
            return false;
        (program.*member.set)(member.normalise ? member.normalise(list) : list);
        return true;
    };
    // Member order matters: the first failing member is the one reported.
    if (!readList({"platforms", &Program::setPlatforms, nullptr}) || !readString({"icon", &Program::setIcon})
        || !readList({"priority-extensions", &Program::setPriorityExtensions, &extensionList})
        || !readList({"extensions", &Program::setExtensions, &extensionList})
        || !readList({"file-names", &Program::setFileNames, &withoutRepeats})
        || !readString({"cmd-make-target", &Program::setCmdMakeTarget})
        || !readString({"open-file", &Program::setOpenFile}) || !readString({"new-file", &Program::setNewFile})
        || !readList({"prj-make-targets", &Program::setPrjMakeTargets, nullptr})
        || !readList({"app-make-targets", &Program::setAppMakeTargets, nullptr})) {
        return false;
    }

    // Program make variables are plain strings with no per-platform form, unlike the tool's make
    // variables.
    const auto makeVars = object.constFind(QStringLiteral("make-vars"));
    if (makeVars != object.constEnd()) {
        if (!makeVars.value().isObject()) {
            report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.make-vars' exists but is not a JSON object")
                       .arg(path, context),
                   QueryAPIError::SeverityError);
            return false;
        }
        const QJsonObject vars = makeVars.value().toObject();
        QMap<QString, QString> values;
        for (auto it = vars.constBegin(); it != vars.constEnd(); ++it) {
            if (!it.value().isString()) {
                report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.make-vars.%3 - value is not a string' "
                                      "is not a string")
                           .arg(path, context, it.key()),
                       QueryAPIError::SeverityError);
                return false;
            }
            values.insert(it.key(), it.value().toString());
        }
        program.setMakeVars(values);
    }

    // Code generators are read before compat, so a bad generator is the one reported when both are
    // wrong.
    if (!readCodeGenerators(path, object, context, program) || !readCompat(path, object, context, program))
        return false;

    // The exe file is checked only for programs without a make target. Both checks only warn and
    // never stop the program from being added.
    if (program.cmdMakeTarget().isEmpty())
        checkProgramFile(path, *tool, program, QStringLiteral("exe"), program.exe());
    if (!program.icon().isEmpty())
        checkProgramFile(path, *tool, program, QStringLiteral("icon"), program.icon());

    tool->addProgram(program);
    return true;
}

bool ToolScanner::readCodeGenerators(const QString& path, const QJsonObject& object, const QString& context,
                                     Program& program)
{
    const auto section = object.constFind(QStringLiteral("code-gen"));
    if (section == object.constEnd())
        return true;
    if (!section.value().isArray()) {
        report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.code-gen' exists but is not an array")
                   .arg(path, context),
               QueryAPIError::SeverityError);
        return false;
    }
    // Messages about fields inside a generator use this context without the index, while the
    // not-an-object message carries the index.
    const QString generatorContext = context + QStringLiteral(".code-gen");
    const QJsonArray generators = section.value().toArray();
    for (int i = 0; i < generators.size(); ++i) {
        if (!generators.at(i).isObject()) {
            report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3[%4]' is not a JSON object")
                       .arg(path, context, QStringLiteral("code-gen"))
                       .arg(i),
                   QueryAPIError::SeverityError);
            return false;
        }
        const QJsonObject element = generators.at(i).toObject();
        Program::CodeGenerator generator;
        // All five members are required. The arrays may be empty, but each element must be a
        // string. The first bad generator fails the program and later ones are not read.
        // Generators added before it stay on the local program, which readProgram then discards
        // without adding it to the tool.
        if (!readRequiredString(path, element, generatorContext, QStringLiteral("name"), generator.name)
            || !readStringArray(path, element, generatorContext, QStringLiteral("sources"), generator.sources)
            || !readStringArray(path, element, generatorContext, QStringLiteral("outputs"), generator.outputs)
            || !readRequiredString(path, element, generatorContext, QStringLiteral("args"), generator.args)
            || !readStringArray(path, element, generatorContext, QStringLiteral("passes"), generator.passes)) {
            return false;
        }
        program.addCodeGenerator(generator);
    }
    return true;
}

bool ToolScanner::readCompat(const QString& path, const QJsonObject& object, const QString& context, Program& program)
{
    const auto compat = object.constFind(QStringLiteral("compat"));
    if (compat == object.constEnd())
        return true;
    if (!compat.value().isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the '%2.compat' entry, but it is not an object")
                   .arg(path, context),
               QueryAPIError::SeverityError);
        return false;
    }
    const QJsonObject compatObject = compat.value().toObject();
    // Only the "open" entry of "compat" is read. Other members are ignored, and a compat object
    // without "open" is accepted.
    const auto open = compatObject.constFind(QStringLiteral("open"));
    if (open == compatObject.constEnd())
        return true;
    if (!open.value().isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains the '%2.compat.open' entry, but it is not an "
                              "object")
                   .arg(path, context),
               QueryAPIError::SeverityError);
        return false;
    }
    const QJsonObject entries = open.value().toObject();
    QMap<QString, QString> values;
    // Every value must be a string. The first one that is not fails the program, and nothing is
    // stored.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (!it.value().isString()) {
            report(QStringLiteral("ToolsScanner: props file '%1' the entry '%2.compat.open.%3' does not have a string "
                                  "value")
                       .arg(path, context, it.key()),
                   QueryAPIError::SeverityError);
            return false;
        }
        values.insert(it.key(), it.value().toString());
    }
    program.setCompatOpen(values);
    return true;
}

void ToolScanner::checkProgramFile(const QString& path, const Tool& tool, const Program& program,
                                   const QString& property, const QString& value)
{
    // Paths are resolved against the tool's directory, so a relative exe or icon names a file
    // inside the tool folder.
    QFileInfo target(tool.directory().absoluteFilePath(value));
    // For the exe, a missing file is tried again with the executable suffix appended before it is
    // reported.
    if (property == QLatin1String("exe") && !target.exists())
        target = QFileInfo(target.filePath() + executableSuffix());
    QString problem;
    if (!target.exists())
        problem = QStringLiteral("does not exist");
    else if (target.isDir())
        problem = QStringLiteral("is a directory");
    if (problem.isEmpty())
        return;
    // This is only a warning, and the program is still added with the path as given.
    report(QStringLiteral("ToolsScanner: props file '%1' program '%2' the property '%3' exists, but the file it "
                          "references %4")
               .arg(path, program.shortName(), property, problem),
           QueryAPIError::SeverityWarning);
}

bool ToolScanner::readRequiredString(const QString& path, const QJsonObject& object, const QString& context,
                                     const QString& key, QString& out)
{
    // A missing key and a non-string value get distinct messages, and `out` is written only on
    // success.
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        report(QStringLiteral("ToolsScanner: props file '%1' does not contain entry '%2.%3'").arg(path, context, key),
               QueryAPIError::SeverityError);
        return false;
    }
    if (!it.value().isString()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains entry '%2.%3' but it is not a string")
                   .arg(path, context, key),
               QueryAPIError::SeverityError);
        return false;
    }
    out = it.value().toString();
    return true;
}

bool ToolScanner::readStringArray(const QString& path, const QJsonObject& object, const QString& context,
                                  const QString& key, QStringList& out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3' does not exist").arg(path, context, key),
               QueryAPIError::SeverityError);
        return false;
    }
    if (!it.value().isArray()) {
        report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3' exists but is not an array")
                   .arg(path, context, key),
               QueryAPIError::SeverityError);
        return false;
    }
    // Elements are appended to `out` without clearing it, and when a bad element is found the ones
    // before it are already appended. The callers shown pass an empty list.
    const QJsonArray array = it.value().toArray();
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString()) {
            report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3[%4]' is not a string")
                       .arg(path, context, key)
                       .arg(i),
                   QueryAPIError::SeverityError);
            return false;
        }
        out.append(array.at(i).toString());
    }
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
