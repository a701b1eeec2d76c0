/*
 * Parses a BSP template's JSON into a decision tree plus named dependency, component and define
 * sets, then picks one leaf of that tree for a device. The constructor reads the file under a size
 * bound and refuses repeated members with JsonScanner before Qt parses it. It then takes the
 * sections from opt.props when present, builds the tree from TemplateData with parseNode, and
 * collects the three kinds of named set. evaluate walks the tree by the device's parameter values
 * and expands the leaf's names: file lists are read from disk through readFileLists, the other
 * names are looked up in the stored sets. Every failure goes through fail, so a template that does
 * not parse yields no object at all.
 */
#include "projects/bsp/templatejson.h"

#include "environment/installation/foldertrees.h"
#include "environment/installation/jsonscanner.h"
#include "projects/boundedread.h"
#include "projects/relativepaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A template and its file lists are a few kilobytes; this bounds what a
// hostile one costs.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Marked noreturn so a caller may leave out break or return after it, as the switch in
// readTemplateFile does; what() carries the message as UTF-8.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

// The thrown text names the label, usually the JSON key, together with JsonScanner's names for the
// wanted and the found type.
void checkType(const QJsonValue& value, QJsonValue::Type wanted, const QString& label)
{
    if (value.type() == wanted)
        return;
    fail(QStringLiteral("%1: expected %2 but found %3")
             .arg(label, JsonScanner::typeName(wanted), JsonScanner::typeName(value.type())));
}

// A lone string is taken as a one-element list; otherwise the value must be an array of strings. A
// missing key is Undefined and fails the array check, so optional keys are tested with contains
// first.
QStringList readStringList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return {value.toString()};
    checkType(value, QJsonValue::Array, key);
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        checkType(element, QJsonValue::String, key);
        list.append(element.toString());
    }
    return list;
}

// The key is required: a missing key is Undefined and fails the string check.
QString readString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    checkType(value, QJsonValue::String, key);
    return value.toString();
}

// Reads at most kMaxFileBytes; an unopenable or oversized file throws, so the returned bytes are
// always the whole file.
QByteArray readTemplateFile(const QString& path)
{
    QByteArray bytes;
    switch (readBoundedFile(path, kMaxFileBytes, bytes)) {
    case BoundedRead::CannotOpen:
        fail(QStringLiteral("Cannot open file %1.").arg(path));
    case BoundedRead::TooLarge:
        fail(QStringLiteral("File %1 is larger than %2 bytes.").arg(path).arg(kMaxFileBytes));
    case BoundedRead::Read:
        break;
    }
    return bytes;
}

// `file` is the file that names `path`, so the message points to where the bad reference was
// written.
QString outsideMessage(const QString& file, const QString& path)
{
    return QStringLiteral("%1 names the path '%2', which leads outside its folder.").arg(file, path);
}

// An object with udd_key is an inner node, and every other member must be an object that becomes a
// child keyed by parameter value. For example, {"udd_key":"core","m4":{...},"m7":{...}} gives a
// node with two children. An object without udd_key is a leaf: only the five list keys below are
// read, and other members are ignored.
std::shared_ptr<TemplateJson::DataNode> parseNode(const QJsonObject& object)
{
    auto node = std::make_shared<TemplateJson::DataNode>();
    const QString uddKey = QStringLiteral("udd_key");
    if (object.contains(uddKey)) {
        const QJsonValue key = object.value(uddKey);
        checkType(key, QJsonValue::String, uddKey);
        node->uddKey = key.toString();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key() == uddKey)
                continue;
            checkType(it.value(), QJsonValue::Object, it.key());
            node->children.insert(it.key(), parseNode(it.value().toObject()));
        }
        return node;
    }
    node->leaf = true;
    // The table of member pointers lets one loop fill each list field of the leaf from its key.
    const struct
    {
        const char* key;
        QStringList TemplateJson::DataNode::*list;
    } lists[] = {{"files", &TemplateJson::DataNode::files},
                 {"files_init", &TemplateJson::DataNode::filesInit},
                 {"deps", &TemplateJson::DataNode::deps},
                 {"components", &TemplateJson::DataNode::components},
                 {"defines", &TemplateJson::DataNode::defines}};
    for (const auto& entry : lists) {
        const QString key = QLatin1String(entry.key);
        if (object.contains(key))
            (*node).*entry.list = readStringList(object, key);
    }
    return node;
}

} // namespace

// With an empty path the prefix is dropped, leaving the position from JsonScanner::lineColumn and
// the text.
QString TemplateJson::parseMessage(const QString& path, const QByteArray& bytes, int offset, const QString& text)
{
    return (path.isEmpty() ? QString() : path + QLatin1Char(':'))
        + QStringLiteral("%1: %2").arg(JsonScanner::lineColumn(bytes, offset), text);
}

// m_folder is the absolute folder of the template; every relative name in the template is resolved
// against it.
TemplateJson::TemplateJson(const QString& path)
    : m_folder(QFileInfo(path).absolutePath())
    , m_path(path)
{
    const QByteArray bytes = readTemplateFile(path);
    // A repeated member would silently keep one of its values.
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    // The scan runs before fromJson, because Qt's parser would quietly accept a repeated member.
    if (finding.problem != JsonScanner::Problem::None)
        fail(parseMessage(path, bytes, finding.offset, JsonScanner::describe(finding)));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(parseMessage(path, bytes, error.offset, error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("Expected JSON object."));

    // When opt.props exists, that object replaces the top level; with opt but no props, the whole
    // document stays the top. Both layouts are accepted.
    QJsonObject top = document.object();
    const QString opt = QStringLiteral("opt");
    const QString props = QStringLiteral("props");
    if (top.contains(opt)) {
        checkType(top.value(opt), QJsonValue::Object, opt);
        const QJsonObject optObject = top.value(opt).toObject();
        if (optObject.contains(props)) {
            checkType(optObject.value(props), QJsonValue::Object, props);
            top = optObject.value(props).toObject();
        }
    }

    const QString templateData = QStringLiteral("TemplateData");
    if (!top.contains(templateData))
        fail(QStringLiteral("Template JSON did not contain %1 section").arg(templateData));
    checkType(top.value(templateData), QJsonValue::Object, templateData);
    m_root = parseNode(top.value(templateData).toObject());

    // Each set is a string or an array of strings. Each path must resolve inside the template
    // folder, and the paths are stored as written.
    const QString dependencySets = QStringLiteral("dependency_sets");
    if (top.contains(dependencySets)) {
        checkType(top.value(dependencySets), QJsonValue::Object, dependencySets);
        const QJsonObject sets = top.value(dependencySets).toObject();
        for (auto it = sets.constBegin(); it != sets.constEnd(); ++it) {
            const QStringList paths = readStringList(sets, it.key());
            for (const QString& reference : paths) {
                if (!resolvesInside(reference, m_folder.absolutePath()))
                    fail(outsideMessage(path, reference));
            }
            m_dependencySets.insert(it.key(), paths);
        }
    }

    // Shared by component and define sets. Each set is an array of question objects, each of which
    // needs display and options, while description and required are optional. A set with an empty
    // array creates no entry in `target`, because target[] is only reached inside the loop.
    const auto readQuestionSets = [&](const QString& key, bool isComponent, QHash<QString, QVector<Question>>& target) {
        if (!top.contains(key))
            return;
        checkType(top.value(key), QJsonValue::Object, key);
        const QJsonObject sets = top.value(key).toObject();
        for (auto set = sets.constBegin(); set != sets.constEnd(); ++set) {
            checkType(set.value(), QJsonValue::Array, set.key());
            for (const QJsonValue& element : set.value().toArray()) {
                checkType(element, QJsonValue::Object, set.key());
                const QJsonObject object = element.toObject();
                Question question;
                question.isComponent = isComponent;
                question.display = readString(object, QStringLiteral("display"));
                if (object.contains(QStringLiteral("description")))
                    question.description = readString(object, QStringLiteral("description"));
                if (object.contains(QStringLiteral("required"))) {
                    checkType(object.value(QStringLiteral("required")), QJsonValue::Bool, QStringLiteral("required"));
                    question.required = object.value(QStringLiteral("required")).toBool();
                }
                const QJsonValue options = object.value(QStringLiteral("options"));
                checkType(options, QJsonValue::Array, QStringLiteral("options"));
                for (const QJsonValue& optionValue : options.toArray()) {
                    checkType(optionValue, QJsonValue::Object, set.key());
                    const QJsonObject optionObject = optionValue.toObject();
                    Option option;
                    // Component options need name and display. Define options need define, stored
                    // in name, and value, with display optional.
                    if (isComponent) {
                        option.name = readString(optionObject, QStringLiteral("name"));
                        option.display = readString(optionObject, QStringLiteral("display"));
                    } else {
                        option.name = readString(optionObject, QStringLiteral("define"));
                        option.value = readString(optionObject, QStringLiteral("value"));
                        if (optionObject.contains(QStringLiteral("display")))
                            option.display = readString(optionObject, QStringLiteral("display"));
                    }
                    // Option file lists are read from disk now, so a missing or escaping file
                    // fails the constructor rather than a later evaluate.
                    if (optionObject.contains(QStringLiteral("files")))
                        option.files = readFileLists(readStringList(optionObject, QStringLiteral("files")));
                    if (optionObject.contains(QStringLiteral("default"))) {
                        checkType(optionObject.value(QStringLiteral("default")), QJsonValue::Bool,
                                  QStringLiteral("default"));
                        option.isDefault = optionObject.value(QStringLiteral("default")).toBool();
                    }
                    question.options.append(option);
                }
                target[set.key()].append(question);
            }
        }
    };
    readQuestionSets(QStringLiteral("component_sets"), true, m_componentSets);
    readQuestionSets(QStringLiteral("define_sets"), false, m_defineSets);
}

// Merges the mapping files in `names` into one destination-to-source map. Each non-blank line not
// starting with '#' is "source:destination", and parts after a second ':' are ignored. For
// example, "src/a.c:app/a.c" maps app/a.c to src/a.c. A destination that repeats with the same
// source is accepted, even across files; one that repeats with a different source fails.
QHash<QString, QString> TemplateJson::readFileLists(const QStringList& names) const
{
    QHash<QString, QString> map;
    const QString root = m_folder.absolutePath();
    for (const QString& name : names) {
        const QString path = cleanPathBelow(m_folder, name);
        // The raw name is checked against the folder root, so a link that leads out is refused
        // before the file is read.
        if (!staysInside(name, root))
            fail(outsideMessage(m_path, name));
        const QByteArray bytes = readTemplateFile(path);
        const QList<QByteArray> lines = bytes.split('\n');
        for (int index = 0; index < lines.size(); ++index) {
            // trimmed() also drops a trailing '\r', so files with CRLF line endings parse the
            // same.
            const QString line = QString::fromUtf8(lines.at(index)).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char(':'));
            // index is zero-based, so index + 1 is the line number a user sees.
            if (parts.size() < 2)
                fail(QStringLiteral("%1:%2: the line has no ':' between a source and a destination.")
                         .arg(path)
                         .arg(index + 1));
            const QString& source = parts.at(0);
            const QString& destination = parts.at(1);
            // Sources must stay inside the template folder, while destinations must be relative
            // paths that do not climb out of the BSP.
            if (!staysInside(source, root))
                fail(outsideMessage(path, source));
            if (!isRelativePathInside(destination))
                fail(outsideMessage(path, destination));
            const auto found = map.constFind(destination);
            if (found != map.constEnd() && found.value() != source)
                fail(QStringLiteral("Destination %1 appeared multiple times with different sources.").arg(destination));
            map.insert(destination, source);
        }
    }
    return map;
}

// Starting at the root, each inner node looks up its uddKey in `parameters` and follows the child
// for that value until a leaf is reached. With parameters {core: m4}, a root keyed "core" leads to
// its "m4" child. A missing parameter or an unaddressed value throws.
TemplateJson::Result TemplateJson::evaluate(const QHash<QString, QString>& parameters) const
{
    std::shared_ptr<const DataNode> node = m_root;
    while (!node->leaf) {
        const auto value = parameters.constFind(node->uddKey);
        if (value == parameters.constEnd())
            fail(QStringLiteral("Device did not contain parameter %1").arg(node->uddKey));
        const auto child = node->children.constFind(value.value());
        if (child == node->children.constEnd())
            fail(
                QStringLiteral("Templates did not address value %1 for parameter %2").arg(value.value(), node->uddKey));
        node = child.value();
    }
    Result result;
    // The leaf's file lists are read from disk again on every call.
    result.files = readFileLists(node->files);
    result.filesInit = readFileLists(node->filesInit);
    // Sets are concatenated in the leaf's order; an unknown set name adds nothing, since value()
    // returns an empty default.
    for (const QString& name : node->deps)
        result.deps += m_dependencySets.value(name);
    for (const QString& name : node->components)
        result.components += m_componentSets.value(name);
    for (const QString& name : node->defines)
        result.defines += m_defineSets.value(name);
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
