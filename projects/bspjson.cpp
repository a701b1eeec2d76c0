/*
 * Holds a BSP's JSON document in memory as a QVariantMap, with typed access to the members under
 * opt.props. load reads and checks the file, and save writes the whole map back atomically.
 * Readers go through props and readProperty, and writers through storeProperty, which rebuilds
 * opt.props and puts it back into the map, so setters change only memory until save. Failures are
 * appended to the error list when one was given, and the caller always gets false.
 */
#include "projects/bspjson.h"

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/jsonscanner.h"
#include "projects/boundedread.h"
#include "projects/relativepaths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Keys of the nested opt.props section that holds every property.
const QString kOpt = QStringLiteral("opt");
const QString kProps = QStringLiteral("props");

} // namespace

BspJson::BspJson(QueryAPIErrorList* errors, QObject* parent)
    : QObject(parent)
    , m_errors(errors)
{ }

// Without an error list the message is dropped, but callers still return false.
void BspJson::addError(const QString& text)
{
    if (m_errors)
        m_errors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
}

void BspJson::sectionError(const QString& key)
{
    addError(QStringLiteral("File %1 did not have a properly-formatted %2 section.").arg(m_path, key));
}

// The path is remembered even on failure so that save writes there. A file that does not exist is
// not an error: true comes back and the document is left as it was. A dangling link is not
// skipped; it goes on to the read, which reports that it cannot be opened.
bool BspJson::load(const QString& path)
{
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QByteArray bytes;
    switch (readBoundedFile(path, kMaxPropsJsonBytes, bytes)) {
    case BoundedRead::CannotOpen:
        addError(QStringLiteral("File %1 could not be opened.").arg(path));
        return false;
    case BoundedRead::TooLarge:
        addError(QStringLiteral("File %1 is larger than %2 bytes.").arg(path).arg(kMaxPropsJsonBytes));
        return false;
    case BoundedRead::Read:
        break;
    }
    // Qt's parser keeps one of two values of a repeated member (and leaks the
    // other): such a file is refused before it gets there.
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        addError(QStringLiteral("File %1 could not be parsed: %2").arg(path, JsonScanner::describe(finding)));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull() || document.isEmpty()) {
        addError(QStringLiteral("File %1 could not be parsed: %2").arg(path, error.errorString()));
        return false;
    }
    if (!document.isObject()) {
        addError(QStringLiteral("File %1 did not have the expected format.").arg(path));
        return false;
    }
    // The top level becomes the new document and replaces any earlier one.
    m_document = document.object().toVariantMap();
    return true;
}

bool BspJson::save()
{
    // What stops the file from being opened is told apart from a write that
    // fails on the way (a full disk): the two have their own texts.
    const QFileInfo target(m_path);
    // The parent folder must exist, and the target must be absent or a regular file.
    if (m_path.isEmpty() || !QFileInfo(target.absolutePath()).isDir() || target.isDir()
        || (target.exists() && !target.isFile())) {
        addError(QStringLiteral("File %1 could not be opened for writing.").arg(m_path));
        return false;
    }
    // The atomic writer replaces what a link names: a link that leads out of
    // the BSP's folder (a fetched BSP keeps its links) is not written through.
    if (!staysInside(target.fileName(), target.absolutePath())) {
        addError(QStringLiteral("File %1 is not in the BSP.").arg(m_path));
        return false;
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(m_document)).toJson(QJsonDocument::Indented);
    QString reason;
    if (!writeFileAtomically(m_path, bytes, &reason, QIODevice::Text)) {
        addError(QStringLiteral("Writing JSON to %1 failed: %2.").arg(m_path, reason));
        return false;
    }
    return true;
}

// `props` is cleared first, so a failure leaves it empty. A missing opt or props gives an empty
// map and true; a present one that is not a map is reported and gives false.
bool BspJson::props(QVariantMap& props)
{
    props.clear();
    if (!m_document.contains(kOpt))
        return true;
    const QVariant opt = m_document.value(kOpt);
    if (!opt.canConvert<QVariantMap>()) {
        sectionError(kOpt);
        return false;
    }
    const QVariantMap optMap = opt.toMap();
    if (!optMap.contains(kProps))
        return true;
    const QVariant section = optMap.value(kProps);
    if (!section.canConvert<QVariantMap>()) {
        sectionError(kProps);
        return false;
    }
    props = section.toMap();
    return true;
}

void BspJson::setProps(const QVariantMap& props)
{
    const QVariant opt = m_document.value(kOpt);
    // An opt that is not a map is replaced by a fresh one, which drops its content; the other
    // members of a map opt are kept.
    QVariantMap optMap = opt.canConvert<QVariantMap>() ? opt.toMap() : QVariantMap();
    optMap.insert(kProps, props);
    m_document.insert(kOpt, optMap);
}

// A missing key leaves `value` untouched and returns true, so callers preset their default in
// `value`; `convert` turns the found QVariant into T.
template <typename T> bool BspJson::readProperty(const QString& key, T& value, T (QVariant::*convert)() const)
{
    QVariantMap section;
    if (!props(section))
        return false;
    if (!section.contains(key))
        return true;
    const QVariant found = section.value(key);
    if (!found.canConvert<T>()) {
        sectionError(key);
        return false;
    }
    value = (found.*convert)();
    return true;
}

bool BspJson::capabilities(QStringList& capabilities)
{
    return readProperty(QStringLiteral("capabilities"), capabilities, &QVariant::toStringList);
}

bool BspJson::chips(QVariantMap& chips)
{
    return readProperty(QStringLiteral("chips"), chips, &QVariant::toMap);
}

bool BspJson::depsDir(QString& depsDir)
{
    // Taken over only when read: a malformed file leaves the output as it was.
    const QString key = QStringLiteral("deps_dir");
    // Defaults to "deps" when the key is absent; the value must be a relative path that stays
    // inside the BSP.
    QString value = QStringLiteral("deps");
    if (!readProperty(key, value, &QVariant::toString))
        return false;
    if (!isRelativePathInside(value)) {
        sectionError(key);
        return false;
    }
    depsDir = value;
    return true;
}

bool BspJson::ignoreDirs(QStringList& ignoreDirs)
{
    const QString key = QStringLiteral("ignore_dirs");
    // Starts from the caller's list, so an absent key keeps it; each entry must be a relative path
    // inside the BSP.
    QStringList value = ignoreDirs;
    if (!readProperty(key, value, &QVariant::toStringList))
        return false;
    for (const QString& folder : value) {
        if (!isRelativePathInside(folder)) {
            sectionError(key);
            return false;
        }
    }
    ignoreDirs = value;
    return true;
}

// Fails only when the existing opt or props section is malformed, so a bad section is never
// silently overwritten.
bool BspJson::storeProperty(const QString& key, const QVariant& value)
{
    QVariantMap section;
    if (!props(section))
        return false;
    section.insert(key, value);
    setProps(section);
    return true;
}

bool BspJson::setCapabilities(const QStringList& capabilities)
{
    return storeProperty(QStringLiteral("capabilities"), capabilities);
}

bool BspJson::setChips(const QVariantMap& chips)
{
    return storeProperty(QStringLiteral("chips"), chips);
}

bool BspJson::setMinTools(const QString& minTools)
{
    return storeProperty(QStringLiteral("min_tools"), minTools);
}

bool BspJson::setTemplate(const QString& id, const QString& version)
{
    // Stored as an object with id and version members.
    return storeProperty(QStringLiteral("template"),
                         QVariantMap {{QStringLiteral("id"), id}, {QStringLiteral("version"), version}});
}

bool BspJson::setDependencies(const QVector<std::shared_ptr<const AssetRequest>>& dependencies)
{
    QVariantMap map;
    // Keyed by display name: two requests with the same display name keep only the later commit.
    for (const auto& request : dependencies)
        map.insert(request->displayName(), request->commit());
    return storeProperty(QStringLiteral("dependencies"), map);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
