// BSPDataModel: loading a BSP folder, the makefile reader and writer, and
// the readers and writers built on the parsed makefile.

#include "projects/bsp/bspdatamodel.h"

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/nametexts.h"
#include "environment/platform/regularfile.h"
#include "manifests/bspinstance.h"
#include "manifests/manifestdb.h"
#include "manifests/manifestgroup.h"
#include "projects/boundedread.h"
#include "projects/bspreferencefiles.h"
#include "projects/relativepaths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A BSP makefile is a few hundred lines; this bounds what a hostile one costs.
constexpr qint64 kMaxMakefileBytes = 16 * 1024 * 1024;

// The makefile's name relative to the BSP folder. staysInside receives it relative, while
// openMakefile and writeMakefile join it to the BSP path.
const QString kMakefileName = QStringLiteral("bsp.mk");

// The line break written after every line: the first one the line reader
// honours ("\r\n" or "\n"), and "\n" for a file without any. A lone "\r" or
// a Unicode break (a Latin-1 byte 0x85 inside a UTF-8 character is one)
// does not end a line when reading, so it must not be written as one.
QString lineEndingOf(const QByteArray& bytes)
{
    // Only the first '\n' decides: "A\r\nB\nC" gives "\r\n", while "\nA\r\n" gives "\n" because a
    // break at offset 0 has no byte before it.
    const int newline = bytes.indexOf('\n');
    if (newline > 0 && bytes.at(newline - 1) == '\r')
        return QStringLiteral("\r\n");
    return QStringLiteral("\n");
}

// In a value: white space ends it (the reader splits values there), a line
// break ends its line (the Unicode ones too, as any tool may read them so),
// '#' starts a comment and '$' an expansion.
bool breaksMakeValue(QChar c)
{
    // The last three cases are NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. For example
    // "FEATURE_X" has none of these characters, while "a b" and "x#y" do.
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
    case '#':
    case '$':
        return true;
    default:
        return false;
    }
}

} // namespace

// Loads a BSP folder in this order: it clears the model, checks the "TARGET_" name, reads the
// indirect references, and loads props.json and the dependency folder name. It then finishes a
// fresh clone when both assetId and commit are given, parses the makefile and scans the design
// files. Any failure returns false with the model only partly filled.
bool BSPDataModel::loadBsp(const QDir& folder, const QString& assetId, const QString& commit)
{
    clear();
    const QString folderName = folder.dirName();
    if (!folderName.startsWith(QStringLiteral("TARGET_")))
        return report(
            QStringLiteral("BSP directory name %1 did not begin with %2").arg(folderName, QStringLiteral("TARGET_")));
    m_bspDir = QDir(folder.absolutePath());
    // The BSP name is what follows the seven characters of "TARGET_", e.g. "TARGET_BOARD1" gives
    // "BOARD1".
    m_bspName = folderName.mid(7);
    if (!AssetRequest::loadIndirectReferences(m_bspDir, m_dependencies, m_errors))
        return false;
    const QString jsonPath = m_bspDir.absoluteFilePath(QStringLiteral("props.json"));
    if (!QFileInfo::exists(jsonPath))
        return report(QStringLiteral("This BSP appears to be in an unsupported older format."));
    // Read to be written back: a link leading out of the BSP would choose the file.
    if (!staysInside(QStringLiteral("props.json"), m_bspDir.absolutePath()))
        return report(QStringLiteral("File %1 is not in the BSP.").arg(jsonPath));
    if (!m_bspJson.load(jsonPath) || !m_bspJson.depsDir(m_depsDirName))
        return false;
    if (!assetId.isEmpty() && !commit.isEmpty() && !finishClonedBsp(assetId, commit))
        return false;
    if (!parseMakefile(true))
        return false;
    return scanDesignFiles(mpnList());
}

// Completes a BSP just cloned from an asset in the manifest database. The clone is finalized
// against a request built from the group's URI, the commit and a local repository path. Then the
// references in the dependency folder are loaded and stored in props.json.
bool BSPDataModel::finishClonedBsp(const QString& assetId, const QString& commit)
{
    const std::shared_ptr<ManifestDb> db = manifestDatabase();
    const std::shared_ptr<ManifestGroup> group = db->group(assetId);
    if (!group)
        return report(QStringLiteral("Asset '%1' was not found in the manifest database.").arg(assetId));
    if (!isLoaded())
        return false;
    const std::shared_ptr<BspInstance> instance = BspInstance::fromDirectory(m_errors, m_bspDir);
    if (!instance)
        return false;
    const std::shared_ptr<const AssetRequest> request = AssetRequest::fromReferenceParts(
        group->uri().toString(), commit, QStringLiteral("$$LOCAL$$/") + group->repoName(), true);
    if (!instance->finalizeClone(request, db, nullptr, QString()))
        return false;
    // The dependency folder must exist and must not resolve outside the BSP, as its reference
    // files are read and later written.
    const QString depsPath = cleanPathBelow(m_bspDir, m_depsDirName);
    if (!QFileInfo(depsPath).isDir() || !resolvesInside(depsPath, m_bspDir.absolutePath()))
        return report(QStringLiteral("The BSP did not contain a '%1' directory.").arg(m_depsDirName));
    return AssetRequest::loadIndirectReferences(QDir(depsPath), m_dependencies, m_errors)
        && m_bspJson.setDependencies(m_dependencies) && m_bspJson.save();
}

// Returns true when bsp.mk, named under the BSP folder, does not lead out of it; otherwise it
// reports and returns report's result.
bool BSPDataModel::makefileInBsp()
{
    // A fetched BSP keeps its links: one leading out of the BSP must not
    // choose the file that the model rewrites.
    if (staysInside(kMakefileName, m_bspDir.absolutePath()))
        return true;
    return report(QStringLiteral("The makefile %1 is not in the BSP.").arg(m_bspDir.absoluteFilePath(kMakefileName)));
}

// Always returns a file object; the caller tells success by isOpen(). For reading, an absent
// makefile is reported and stays closed, and a makefile outside the BSP is not opened. For
// writing, only the inside check guards opening.
std::shared_ptr<QFile> BSPDataModel::openMakefile(QIODevice::OpenMode mode)
{
    auto file = std::make_shared<QFile>(m_bspDir.absoluteFilePath(kMakefileName));
    if (mode & QIODevice::ReadOnly) {
        if (!QFileInfo::exists(file->fileName())) {
            report(QStringLiteral("BSP directory %1 did not contain a file named %2.")
                       .arg(m_bspDir.absolutePath(), kMakefileName));
            return file;
        }
        if (makefileInBsp() && !openRegularFileForReading(*file, mode))
            report(QStringLiteral("The makefile could not be opened."));
        return file;
    }
    if (makefileInBsp() && !file->open(mode))
        report(QStringLiteral("The makefile could not be opened."));
    return file;
}

// Reads bsp.mk into m_makefileLines, one entry per line without its break. Every assignment is
// recorded by variable in m_makefileAssignments with its line index, operator and values. Lines
// starting with ifeq, ifneq, ifdef, ifndef or endif set the nesting depth, and assignments inside
// it are marked conditional. It appends to the parsed state rather than clearing it, so it expects
// the cleared model loadBsp leaves.
bool BSPDataModel::parseMakefile(bool checkDevices)
{
    // A plain "=" is not an assignment here. Example: "BSP_DEFINES+= A B" gives name
    // "BSP_DEFINES", operator "+=" and values ["", "A", "B"]. The space after the operator yields
    // a leading empty value, which makeVariableValues skips.
    static const QRegularExpression assignmentPattern(
        QStringLiteral("\\A([A-Za-z][A-Za-z0-9_-]*)(\\s*::=|:=|\\+=|\\?=\\s*)(.*)\\z"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    const std::shared_ptr<QFile> file = openMakefile(QIODevice::ReadOnly);
    if (!file->isOpen())
        return false;
    QByteArray bytes;
    // A larger file fails as a whole, and nothing is parsed.
    const bool bounded = readBoundedBytes(*file, kMaxMakefileBytes, bytes);
    file->close();
    if (!bounded)
        return report(
            QStringLiteral("The makefile %1 is larger than %2 bytes.").arg(file->fileName()).arg(kMaxMakefileBytes));
    m_makefileLineEnding = lineEndingOf(bytes);

    // UTF-8 when the file is UTF-8; otherwise Latin-1, which gives every byte back.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    // MIB 106 is UTF-8. Any invalid or incomplete sequence switches the whole file to Latin-1,
    // which encodeMakefileText later writes back byte for byte.
    QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    m_makefileLatin1 = state.invalidChars > 0 || state.remainingChars > 0;
    if (m_makefileLatin1)
        text = QString::fromLatin1(bytes);

    QStringList lines = text.split(QLatin1Char('\n'));
    // "A\nB\n" splits into ["A","B",""] and the trailing empty entry is dropped. An empty file
    // gives no lines at all, while "A\nB" keeps both.
    if (text.endsWith(QLatin1Char('\n')) || text.isEmpty())
        lines.removeLast();
    // A carriage return before the break belongs to the break only in a file
    // whose lines end so; elsewhere it stays in the line and comes back as read.
    const bool crlf = m_makefileLineEnding == QLatin1String("\r\n");
    int depth = 0;
    for (QString line : qAsConst(lines)) {
        if (crlf && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // index is the line's position in m_makefileLines; storeMakeVariable and rebuilt lines
        // address lines by it.
        const int index = m_makefileLines.size();
        m_makefileLines.append(line);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("ifeq")) || trimmed.startsWith(QLatin1String("ifneq"))
            || trimmed.startsWith(QLatin1String("ifdef")) || trimmed.startsWith(QLatin1String("ifndef"))) {
            ++depth;
        } else if (trimmed.startsWith(QLatin1String("endif"))) {
            --depth;
        } else {
            // Conditional lines themselves are never taken as assignments.
            const QRegularExpressionMatch match = assignmentPattern.match(line);
            if (match.hasMatch()) {
                MakefileAssignment assignment;
                assignment.line = index;
                assignment.conditional = depth > 0;
                assignment.assignOperator = match.captured(2);
                assignment.values = match.captured(3).split(blanks);
                m_makefileAssignments[match.captured(1)].append(assignment);
            }
        }
    }

    // For each variable, the unconditional assignments after the first must add with "+=": "A:=x"
    // then "A+=y" passes, while "A:=x" then "A:=y" fails. Conditional ones are skipped. The
    // operator is trimmed because "::=" may carry the spaces before it.
    for (auto it = m_makefileAssignments.constBegin(); it != m_makefileAssignments.constEnd(); ++it) {
        bool first = true;
        for (const MakefileAssignment& assignment : it.value()) {
            if (assignment.conditional)
                continue;
            if (!first && assignment.assignOperator.trimmed() != QLatin1String("+="))
                return report(
                    QStringLiteral("The BSP makefile had multiple values for %1 that were not additive").arg(it.key()));
            first = false;
        }
    }
    // A missing endif leaves depth above zero, and an extra one leaves it below.
    if (depth != 0)
        return report(QStringLiteral("The BSP makefile did not have a matching number of if/endif statements"));

    if (checkDevices) {
        const QVector<MakefileAssignment> device = m_makefileAssignments.value(QStringLiteral("DEVICE"));
        if (device.size() != 1 || device.first().values.size() != 1) {
            if (!m_makefileAssignments.contains(QStringLiteral("MPN_LIST")))
                return report(QStringLiteral("The BSP makefile must either contain %1 or have only one value for %2")
                                  .arg(QStringLiteral("MPN_LIST"), QStringLiteral("DEVICE")));
            // The file's own values, written back as they were read.
            QStringList mpns = mpnList();
            // storeMakeVariable also writes the makefile, so this check can rewrite bsp.mk during
            // loading. mpnList is asked again after DEVICE is stored, so the rest is taken from
            // the state just written.
            storeMakeVariable(QStringLiteral("DEVICE"), mpns.isEmpty() ? QStringList() : QStringList {mpns.first()});
            mpns = mpnList();
            storeMakeVariable(QStringLiteral("ADDITIONAL_DEVICES"), mpns.mid(1));
        }
    }
    return true;
}

QByteArray BSPDataModel::encodeMakefileText(const QString& text) const
{
    return m_makefileLatin1 ? text.toLatin1() : text.toUtf8();
}

// Ends every line with the file's line ending as read, the last line too, so the written file
// always closes with a break. An empty ending, as before any parse, falls back to "\n".
bool BSPDataModel::writeMakefile()
{
    const QString ending = m_makefileLineEnding.isEmpty() ? QStringLiteral("\n") : m_makefileLineEnding;
    QByteArray bytes;
    for (const QString& line : qAsConst(m_makefileLines))
        bytes += encodeMakefileText(line + ending);
    if (!makefileInBsp())
        return false;
    const QString path = m_bspDir.absoluteFilePath(kMakefileName);
    QString reason;
    // Bytes as they are, replaced whole: a failed write keeps the old file.
    if (!writeFileAtomically(path, bytes, &reason))
        return report(QStringLiteral("The makefile %1 could not be written: %2").arg(path, reason));
    return true;
}

// Collects the non-empty values of every assignment of name in file order, conditional ones
// included. It is empty when the model is not loaded or the variable is absent.
QStringList BSPDataModel::makeVariableValues(const QString& name)
{
    if (!isLoaded())
        return QStringList();
    QStringList values;
    const auto found = m_makefileAssignments.constFind(name);
    if (found == m_makefileAssignments.constEnd())
        return values;
    for (const MakefileAssignment& assignment : found.value()) {
        for (const QString& value : assignment.values) {
            if (!value.isEmpty())
                values.append(value);
        }
    }
    return values;
}

// Checks the name and the new values before anything is stored, and reports every bad value, not
// just the first. The name must follow the same pattern the parser accepts for assignments.
bool BSPDataModel::canWriteMakeValues(const QString& name, const QStringList& values)
{
    static const QRegularExpression variableName(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_-]*\\z"));
    if (!variableName.match(name).hasMatch())
        return report(QStringLiteral("The BSP makefile cannot hold a variable named \"%1\".").arg(shownText(name)));
    // What the file already holds for this variable goes back as it was (an
    // expansion such as "$(EXTRA_DEFINES)" among the defines): it adds
    // nothing. A value held for another variable counts as new.
    QSet<QString> held;
    for (const MakefileAssignment& assignment : m_makefileAssignments.value(name)) {
        for (const QString& value : assignment.values)
            held.insert(value);
    }
    // A new value that could end its line or its word would write more than
    // itself: a line break a rule of its own, a final '\' a joined line.
    bool writable = true;
    for (const QString& value : values) {
        if (held.contains(value))
            continue;
        // e.g. "FEATURE_X" passes, while "A B", "x#y", "$(X)" and a value ending in a backslash
        // are refused.
        if (std::any_of(value.cbegin(), value.cend(), breaksMakeValue) || value.endsWith(QLatin1Char('\\'))) {
            report(QStringLiteral("The value \"%1\" of %2 cannot be written into the BSP makefile: a value holds no "
                                  "white space or line break, no '#' or '$', and does not end with '\\'.")
                       .arg(shownText(value), name));
            writable = false;
        }
    }
    return writable;
}

bool BSPDataModel::setMakeVariable(const QString& name, const QStringList& values)
{
    if (!canWriteMakeValues(name, values))
        return false;
    return storeMakeVariable(name, values);
}

// Stores values without checking them, updates the parsed lines and writes the makefile. Empty
// values delete every line of the variable, and a variable with one assignment has that line
// rewritten. Otherwise each existing assignment keeps only the wanted values it already holds, and
// the rest are appended.
bool BSPDataModel::storeMakeVariable(const QString& name, const QStringList& values)
{
    auto found = m_makefileAssignments.find(name);
    if (values.isEmpty()) {
        if (found != m_makefileAssignments.end()) {
            QVector<MakefileAssignment>& own = found.value();
            for (int i = 0; i < own.size(); ++i) {
                const int removed = own.at(i).line;
                for (auto it = m_makefileAssignments.begin(); it != m_makefileAssignments.end(); ++it) {
                    for (MakefileAssignment& assignment : it.value()) {
                        if (assignment.line > removed)
                            --assignment.line;
                    }
                }
                if (removed >= 0 && removed < m_makefileLines.size())
                    m_makefileLines.removeAt(removed);
            }
            m_makefileAssignments.erase(found);
        }
    } else if (found != m_makefileAssignments.end() && found.value().size() == 1) {
        MakefileAssignment& assignment = found.value()[0];
        assignment.values = values;
        m_makefileLines[assignment.line] = rebuiltLine(name, assignment);
    } else {
        QStringList remaining = values;
        if (found != m_makefileAssignments.end()) {
            for (MakefileAssignment& assignment : found.value()) {
                QStringList kept;
                for (const QString& value : qAsConst(assignment.values)) {
                    // removeOne consumes a value, so a wanted value is kept only once. Values
                    // ["A","C"] over assignments [A B] and [C] leave [A] and [C], drop B and
                    // append nothing.
                    if (remaining.removeOne(value))
                        kept.append(value);
                }
                assignment.values = kept;
                m_makefileLines[assignment.line] = rebuiltLine(name, assignment);
            }
        }
        if (!remaining.isEmpty())
            appendMakeValues(name, remaining);
    }
    return writeMakefile();
}

// Each stored variable writes the makefile again, and a storing failure for one does not stop the
// others.
bool BSPDataModel::setMakeVariables(const QMap<QString, QStringList>& variables)
{
    // Checked whole first: after a refusal the file is as it was.
    bool writable = true;
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        writable = canWriteMakeValues(it.key(), it.value()) && writable;
    if (!writable)
        return false;
    bool allSet = true;
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        allSet = storeMakeVariable(it.key(), it.value()) && allSet;
    return allSet;
}

bool BSPDataModel::setBspComponents(const QStringList& values)
{
    return setMakeVariable(QStringLiteral("BSP_COMPONENTS"), values);
}

bool BSPDataModel::setBspDefines(const QStringList& values)
{
    return setMakeVariable(QStringLiteral("BSP_DEFINES"), values);
}

// The first value of the first DEVICE assignment, or empty when there is none or the model is not
// loaded.
QString BSPDataModel::device()
{
    if (!isLoaded())
        return QString();
    const QVector<MakefileAssignment> assignments = m_makefileAssignments.value(QStringLiteral("DEVICE"));
    if (assignments.isEmpty() || assignments.first().values.isEmpty())
        return QString();
    return assignments.first().values.first();
}

// MPN_LIST wins when it has values. Otherwise it is DEVICE followed by the additional devices, or
// an empty list without a device.
QStringList BSPDataModel::mpnList()
{
    const QStringList list = makeVariableValues(QStringLiteral("MPN_LIST"));
    if (!list.isEmpty())
        return list;
    const QString main = device();
    if (main.isEmpty())
        return QStringList();
    return QStringList {main} + additionalDevices();
}

QString BSPDataModel::firstMpn()
{
    if (!isLoaded())
        return QString();
    return mpnList().value(0);
}

// Sets the dependencies to the given list, deletes the reference files of those no longer wanted
// and writes files for the new ones, then saves the list in props.json. Old and new entries are
// matched by value, each at most once: old [A, B] and new [B, C] delete A and write C.
bool BSPDataModel::replaceDependencies(const QVector<std::shared_ptr<const AssetRequest>>& dependencies)
{
    QVector<std::shared_ptr<const AssetRequest>> removed = m_dependencies;
    QVector<std::shared_ptr<const AssetRequest>> added = dependencies;
    m_dependencies = dependencies;
    for (int i = 0; i < removed.size();) {
        int match = -1;
        for (int j = 0; j < added.size(); ++j) {
            if (*added.at(j) == *removed.at(i)) {
                match = j;
                break;
            }
        }
        if (match >= 0) {
            added.removeAt(match);
            removed.removeAt(i);
        } else {
            ++i;
        }
    }
    const QString depsPath = cleanPathBelow(m_bspDir, m_depsDirName);
    if (!QFileInfo(depsPath).isDir() || !resolvesInside(depsPath, m_bspDir.absolutePath()))
        return report(QStringLiteral("The BSP did not contain a %1 directory.").arg(m_depsDirName));
    const QDir depsDir(depsPath);
    QueryAPIErrorList ownList;
    // Without a model error list, a local one counts the errors, so a failed deletion is still
    // detected.
    QueryAPIErrorList* list = m_errors ? m_errors : &ownList;
    const int before = list->errorCount();
    for (const auto& request : qAsConst(removed)) {
        request->deleteReferenceFile(depsDir, true, list);
        // Counting against the level before the loop stops at the first deletion that adds an
        // error, and the later reference files stay.
        if (list->errorCount() > before)
            return false;
    }
    // Written as given, each refused where a link leads it out of the BSP.
    const std::shared_ptr<ManifestDb> db = added.isEmpty() ? nullptr : manifestDatabase();
    if (!writeAssetReferenceFiles(added, depsDir, nullptr, db, list, m_bspDir.absolutePath()))
        return false;
    return m_bspJson.setDependencies(m_dependencies) && m_bspJson.save();
}

// Empty when props.json's chips cannot be read or the key is absent.
QString BSPDataModel::chipValue(const QString& key)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return QString();
    return chips.value(key).toString();
}

// Overwrites or adds one chip entry and saves props.json at once.
bool BSPDataModel::setChipValue(const QString& key, const QString& value)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return false;
    chips.insert(key, value);
    return m_bspJson.setChips(chips) && m_bspJson.save();
}

// Stored as given, without the sorting changeDevice applies.
bool BSPDataModel::setBspCapabilities(const QStringList& capabilities)
{
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.save();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
