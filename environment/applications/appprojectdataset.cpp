/*
 * Holds the name/value answers that get_app_info gives for one application or project. Older
 * variable names are mapped to their canonical NBK_ names and unknown names are dropped. The
 * answers are read from and written to a cache file made of name=value lines. One table set, built
 * once, lists the required application names, the required project names, the optional names, the
 * renames and the defaults. The cache's first line records the file's own absolute path, so a
 * cache read from any other path is reported as not usable.
 */
#include "environment/applications/appprojectdataset.h"

#include "environment/installation/atomicfile.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSet>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kType = QStringLiteral("NBK_TYPE");
const QString kToolsMake = QStringLiteral("NBK_TOOLS_MAKE");
const QString kComponents = QStringLiteral("NBK_COMPONENTS");
const QString kConfig = QStringLiteral("NBK_CONFIG");

// application and project list the names an answer of that kind must have; optional names are only
// accepted; known is the union that set() accepts; renames maps old names to canonical ones.
struct NameTables
{
    QStringList application;
    QStringList project;
    QStringList optional;
    QSet<QString> known;
    QHash<QString, QString> renames;
    QMap<QString, QString> defaults; // a QMap so that defaults apply in name order
    QString selfPathName;
};

// Built once and read-only afterwards; a function-local static makes the
// first use from any thread safe.
const NameTables& tables()
{
    static const NameTables t = [] {
        NameTables n;
        n.application
            = QStringList {QStringLiteral("NBK_TYPE"), QStringLiteral("NBK_PROJECTS"), QStringLiteral("NBK_QUERY"),
                           QStringLiteral("NBK_TOOLS_DIR"), QStringLiteral("NBK_BUILD_SUPPORT")};
        n.project = QStringList {QStringLiteral("NBK_TOOLS_MAKE"),
                                 QStringLiteral("NBK_DEVICE"),
                                 QStringLiteral("NBK_ADDITIONAL_DEVICES"),
                                 QStringLiteral("NBK_SEARCH"),
                                 QStringLiteral("NBK_TARGET"),
                                 QStringLiteral("NBK_APP_NAME"),
                                 QStringLiteral("NBK_LIBS"),
                                 QStringLiteral("NBK_DEPS"),
                                 QStringLiteral("NBK_WKS_SHARED_NAME"),
                                 QStringLiteral("NBK_WKS_SHARED_DIR"),
                                 QStringLiteral("NBK_FLOW_VERSION"),
                                 QStringLiteral("NBK_TOOLS_DIR"),
                                 QStringLiteral("NBK_IGNORE_EARLY_ACCESS_PACKS"),
                                 QStringLiteral("NBK_CORE_TYPE"),
                                 QStringLiteral("NBK_CORE_NAME"),
                                 QStringLiteral("NBK_CORE_CONFIG"),
                                 QStringLiteral("NBK_BUILD_SUPPORT"),
                                 QStringLiteral("NBK_GLOBAL_DIR"),
                                 QStringLiteral("NBK_APP_PATH"),
                                 QStringLiteral("NBK_DEVICE_PROGRAM_IDS")};
        n.optional = QStringList {QStringLiteral("NBK_TOOLCHAIN"),
                                  QStringLiteral("NBK_COMPONENTS"),
                                  QStringLiteral("NBK_CONFIG"),
                                  QStringLiteral("NBK_DISABLED_COMPONENTS"),
                                  QStringLiteral("NBK_IGNORE"),
                                  QStringLiteral("NBK_GIT_CLONE_EXTRA_ARGS"),
                                  QStringLiteral("NBK_DEVICESUPPORT_SEARCH_PATH"),
                                  QStringLiteral("NBK_MPN_LIST")};
        // Names listed in several tables, such as NBK_TOOLS_DIR, end up once in the set.
        for (const QStringList* list : {&n.application, &n.project, &n.optional})
            for (const QString& name : *list)
                n.known.insert(name);

        // An old name on the left is stored under the canonical name on the right: TARGET_DEVICE=x
        // is kept as NBK_DEVICE=x.
        const char* const renames[][2] = {
            {"TARGET_DEVICE", "NBK_DEVICE"},
            {"SEARCH", "NBK_SEARCH"},
            {"TOOLCHAIN", "NBK_TOOLCHAIN"},
            {"TARGET", "NBK_TARGET"},
            {"COMPONENTS", "NBK_COMPONENTS"},
            {"DISABLE_COMPONENTS", "NBK_DISABLED_COMPONENTS"},
            {"ADDITIONAL_DEVICES", "NBK_ADDITIONAL_DEVICES"},
            {"VX_GETLIBS_PATH", "NBK_LIBS"},
            {"VX_GETLIBS_DEPS_PATH", "NBK_DEPS"},
            {"VX_GETLIBS_SHARED_NAME", "NBK_WKS_SHARED_NAME"},
            {"VX_GETLIBS_SHARED_PATH", "NBK_WKS_SHARED_DIR"},
            {"FLOW_VERSION", "NBK_FLOW_VERSION"},
            {"VX_TOOLS_PATH", "NBK_TOOLS_DIR"},
            {"VX_SUPPORTED_TOOL_TYPES", "NBK_DEVICE_PROGRAM_IDS"},
            {"APP_NAME", "NBK_APP_NAME"},
            {"VX_IGNORE", "NBK_IGNORE"},
            {"VX_GETLIBS_GLOBAL_PATH", "NBK_GLOBAL_DIR"},
            {"VX_APP_PATH", "NBK_APP_PATH"},
            {"VX_DEVICESUPPORT_SEARCH_PATH", "NBK_DEVICESUPPORT_SEARCH_PATH"},
        };
        for (const auto& r : renames)
            n.renames.insert(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]));

        // Defaults only fill names that are absent; a value that is present but empty is kept.
        const char* const defaults[][2] = {
            {"NBK_ADDITIONAL_DEVICES", ""},
            {"NBK_APP_PATH", ""},
            {"NBK_BUILD_SUPPORT", "UNKNOWN"},
            {"NBK_CORE_CONFIG", ""},
            {"NBK_CORE_NAME", ""},
            {"NBK_CORE_TYPE", ""},
            {"NBK_DEVICE_PROGRAM_IDS", ""},
            {"NBK_FLOW_VERSION", "1"},
            {"NBK_GLOBAL_DIR", ""},
            {"NBK_IGNORE_EARLY_ACCESS_PACKS", "FALSE"},
            {"NBK_TOOLS_MAKE", "FALSE"},
        };
        for (const auto& d : defaults)
            n.defaults.insert(QString::fromLatin1(d[0]), QString::fromLatin1(d[1]));

        // Not in known, so set() drops this name; readFromFile handles it separately.
        n.selfPathName = QStringLiteral("NBK_CACHE_FULLPATH");
        return n;
    }();
    return t;
}

} // namespace

void AppProjectDataSet::initNameTables()
{
    // Builds the tables ahead of their first real use.
    tables();
}

void AppProjectDataSet::set(const QString& name, const QString& value)
{
    const NameTables& t = tables();
    // A name with no rename maps to itself, so "FOO" is looked up as-is and then dropped because
    // it is not known.
    const QString canonical = t.renames.value(name, name);
    if (t.known.contains(canonical))
        m_variables.insert(canonical, value);
}

void AppProjectDataSet::setType(const QString& value)
{
    // Inserted directly, with no rename lookup.
    m_variables.insert(kType, value);
}

QString AppProjectDataSet::value(const QString& name) const
{
    return m_variables.value(name);
}

int AppProjectDataSet::intValue(const QString& name, bool* ok) const
{
    bool converted = false;
    int result = 0;
    const auto it = m_variables.constFind(name);
    if (it != m_variables.constEnd())
        result = it.value().toInt(&converted, 10);
    // A missing name or text that is not a base-10 number both give 0 with ok false: "12" gives
    // 12, "0x10" gives 0.
    if (!converted)
        result = 0;
    if (ok)
        *ok = converted;
    return result;
}

void AppProjectDataSet::applyDefaults()
{
    const NameTables& t = tables();
    for (auto it = t.defaults.constBegin(); it != t.defaults.constEnd(); ++it) {
        if (!m_variables.contains(it.key()))
            m_variables.insert(it.key(), it.value());
    }
    if (!m_variables.contains(kConfig)) {
        m_variables.insert(
            kConfig, qEnvironmentVariableIsSet("CONFIG") ? qEnvironmentVariable("CONFIG") : QStringLiteral("Debug"));
    }
    // Records that defaults were filled in.
    m_defaultsApplied = true;
}

bool AppProjectDataSet::hasType() const
{
    return m_variables.contains(kType);
}

bool AppProjectDataSet::isApplication() const
{
    return hasType() && m_variables.value(kType) == QLatin1String("APPLICATION");
}

bool AppProjectDataSet::isProjectType() const
{
    if (!hasType())
        return false;
    const QString type = m_variables.value(kType);
    return type == QLatin1String("PROJECT") || type == QLatin1String("COMBINED");
}

bool AppProjectDataSet::hasValidType() const
{
    // An answer without a type passes; a typed answer passes only as APPLICATION, PROJECT or
    // COMBINED.
    return !hasType() || isApplication() || isProjectType();
}

bool AppProjectDataSet::hasComponentData() const
{
    // Without a type, the answer has component data when NBK_COMPONENTS is present at all. With a
    // type, NBK_TOOLS_MAKE must start with f or F: "FALSE" counts, while "TRUE" and an empty value
    // do not.
    if (!hasType())
        return m_variables.contains(kComponents);
    const QString toolsMake = m_variables.value(kToolsMake);
    return !toolsMake.isEmpty() && toolsMake.at(0).toLower() == QLatin1Char('f');
}

bool AppProjectDataSet::hasAllApplicationNames() const
{
    return missingNames(tables().application).isEmpty();
}

bool AppProjectDataSet::hasAllProjectNames() const
{
    return missingNames(tables().project).isEmpty();
}

QStringList AppProjectDataSet::missingApplicationNames() const
{
    return missingNames(tables().application);
}

QStringList AppProjectDataSet::missingProjectNames() const
{
    return missingNames(tables().project);
}

QStringList AppProjectDataSet::missingNames(const QStringList& table) const
{
    // The missing names keep the table's order.
    QStringList missing;
    for (const QString& name : table) {
        if (!m_variables.contains(name))
            missing.append(name);
    }
    return missing;
}

QByteArray AppProjectDataSet::cacheBytes(const QString& path) const
{
    // The cache is shared with make-driven tools in the locale's encoding.
    QString text = tables().selfPathName + QLatin1Char('=') + QFileInfo(path).absoluteFilePath() + QLatin1Char('\n');
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return text.toLocal8Bit();
}

bool AppProjectDataSet::write(const QString& path, QIODevice& device) const
{
    const QByteArray bytes = cacheBytes(path);
    // A short write counts as a failure, and the device is closed either way.
    const bool written = device.write(bytes) == bytes.size();
    device.close();
    return written;
}

bool AppProjectDataSet::writeToFile(const QString& path) const
{
    // Replaced atomically: a cache cut short by a crash or a full disk would
    // otherwise look fresh and be trusted until a make file changed.
    return writeFileAtomically(path, cacheBytes(path), nullptr);
}

bool AppProjectDataSet::readFromFile(const QString& path)
{
    QFile file(path);
    // False when the file cannot be opened for reading.
    if (!openRegularFileForReading(file))
        return false;
    const QString text = QString::fromLocal8Bit(file.readAll());
    file.close();

    const QString& selfPathName = tables().selfPathName;
    QString recordedPath;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Every line of a complete file ends with a line feed, so the part after
    // the last one is empty; anything else is a cut-off last line.
    const bool complete = lines.last().isEmpty();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line without '=' is skipped. Splitting at the first '=' keeps any later '=' in the
        // value, and a trailing CR has already been removed.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (name == selfPathName)
            recordedPath = value;
        else
            set(name, value);
    }
    // Values are stored even when this returns false, so callers must check the result. A cache
    // recorded as /a/.nbkqueryapi and read at /b/.nbkqueryapi returns false.
    return complete && !recordedPath.isEmpty() && recordedPath == QFileInfo(path).absoluteFilePath();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
