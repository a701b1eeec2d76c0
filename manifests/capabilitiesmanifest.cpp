/*
 * Reads and writes the capability manifest. Reading first scans the raw bytes with JsonScanner,
 * then parses them with QJsonDocument and requires an object with a "capabilities" array.
 * readCapabilityArray walks that array and calls readCapability on each element; an element that
 * fails a check is reported and skipped, and a repeated token is dropped with a warning. Writing
 * sorts the definitions by token and emits the five fields of each. Messages are translated in the
 * "CapabilitiesManifest" context, and a null error list silences them.
 */
#include "manifests/capabilitiesmanifest.h"

#include "environment/installation/jsonscanner.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CapabilitiesManifest", text);
}

// A null list makes every report a no-op, so callers may pass none.
void addError(QueryAPIErrorList* errors, int severity, const QString& text)
{
    if (errors)
        errors->append(QueryAPIError(severity, text), false);
}

const QRegularExpression& tokenRegex()
{
    // A letter or underscore, then letters, digits or underscores. "bsp_gen2" passes; "2x", "a-b"
    // and the empty string fail.
    static const QRegularExpression re(QStringLiteral("(^[a-zA-Z_][a-zA-Z0-9_]*$)"));
    return re;
}

} // namespace

QVector<CapabilityDef> readCapabilitiesManifest(const QByteArray& bytes, const QString& fileText,
                                                QueryAPIErrorList* errors)
{
    // Qt's parser keeps one value of a repeated member and leaks the other, and
    // reads a backslash before a non-ASCII byte as a character the file does
    // not hold: such documents are refused before it sees them.
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        // Any scanner problem other than a duplicate member is reported as an illegal escape, at
        // the scanner's offset.
        const QString problem = finding.problem == JsonScanner::Problem::DuplicateMember
            ? tr("duplicate member '%1'").arg(finding.name)
            : tr("illegal escape sequence");
        addError(errors, QueryAPIError::SeverityError,
                 QStringLiteral("%1(%2): %3").arg(fileText, QString::number(finding.offset), problem));
        return {};
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Messages take the form "file(offset): text".
    if (parseError.error != QJsonParseError::NoError) {
        addError(
            errors, QueryAPIError::SeverityError,
            QStringLiteral("%1(%2): %3").arg(fileText, QString::number(parseError.offset), parseError.errorString()));
        return {};
    }
    if (!document.isObject()) {
        addError(errors, QueryAPIError::SeverityError, tr("%1: expected JSON object").arg(fileText));
        return {};
    }
    // A missing member reads as undefined, which fails the array check below.
    const QJsonValue capabilities = document.object().value(QLatin1String("capabilities"));
    if (!capabilities.isArray()) {
        addError(errors, QueryAPIError::SeverityError,
                 tr("In file '%1' at /capabilities expected JSON array").arg(fileText));
        return {};
    }
    return readCapabilityArray(capabilities.toArray(), fileText, QStringLiteral("/capabilities"), errors);
}

QVector<CapabilityDef> readCapabilityArray(const QJsonArray& array, const QString& fileText, const QString& basePath,
                                           QueryAPIErrorList* errors)
{
    QVector<CapabilityDef> definitions;
    QSet<QString> seen;
    for (int i = 0; i < array.size(); ++i) {
        // Paths such as "/capabilities/3" locate the element in the messages.
        const QString path = basePath + QLatin1Char('/') + QString::number(i);
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            addError(errors, QueryAPIError::SeverityError,
                     tr("In file '%1' at '%2' expected JSON object").arg(fileText, path));
            continue;
        }
        CapabilityDef definition = readCapability(element.toObject(), fileText, path, errors);
        // An empty token means readCapability rejected the element and has already reported it; an
        // empty "token" string also fails the identifier check there.
        if (definition.token.isEmpty())
            continue;
        // The first definition of a token stays; later ones are warned about and dropped.
        if (seen.contains(definition.token)) {
            addError(errors, QueryAPIError::SeverityWarning,
                     tr("In file '%1' at '%2' discarded duplicate 'token'").arg(fileText, path));
            continue;
        }
        seen.insert(definition.token);
        definitions.append(definition);
    }
    return definitions;
}

CapabilityDef readCapability(const QJsonObject& object, const QString& fileText, const QString& path,
                             QueryAPIErrorList* errors)
{
    bool ok = true;
    // A failing field records an error and clears `ok` but does not stop, so every bad field of an
    // object is reported in one pass.
    const auto stringField = [&](const char* key, bool nonEmpty) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString() || (nonEmpty && value.toString().isEmpty())) {
            addError(errors, QueryAPIError::SeverityError,
                     tr("In file '%1' at '%2' expected string property '%3'").arg(fileText, path, QLatin1String(key)));
            ok = false;
            return QString();
        }
        return value.toString();
    };

    CapabilityDef definition;
    // Only "name" must be non-empty; the other fields must be strings but may be empty.
    definition.name = stringField("name", true);
    definition.token = stringField("token", false);
    definition.category = stringField("category", false);
    definition.description = stringField("description", false);

    const QJsonValue types = object.value(QLatin1String("types"));
    if (types.isArray()) {
        for (const QJsonValue& type : types.toArray()) {
            // Valid entries are still appended after a bad one, but the whole definition is
            // discarded at the end.
            if (type.isString()) {
                definition.types.append(type.toString());
            } else {
                // Only strings have a text form; anything else shows as ''.
                addError(errors, QueryAPIError::SeverityError,
                         tr("In file '%1' at '%2' expected string in type array but got '%3'")
                             .arg(fileText, path, type.toString()));
                ok = false;
            }
        }
    } else {
        addError(errors, QueryAPIError::SeverityError,
                 tr("In file '%1' at '%2' expected array '%3'").arg(fileText, path, QStringLiteral("types")));
        ok = false;
    }

    // The token is checked only when every earlier check passed, so a missing token is not
    // reported a second time.
    if (ok && !tokenRegex().match(definition.token).hasMatch()) {
        addError(errors, QueryAPIError::SeverityError,
                 tr("In file '%1' at '%2/token' token name is not a valid identifier name").arg(fileText, path));
        ok = false;
    }
    // A default definition has an empty token, which the array reader treats as its signal to
    // skip.
    return ok ? definition : CapabilityDef();
}

QByteArray writeCapabilitiesManifest(const QVector<CapabilityDef>& definitions)
{
    QJsonObject root;
    root.insert(QStringLiteral("capabilities"), capabilitiesToJsonArray(definitions));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QJsonArray capabilitiesToJsonArray(const QVector<CapabilityDef>& definitions)
{
    QVector<CapabilityDef> sorted = definitions;
    // A stable sort keeps the input order among equal tokens. QString comparison is
    // case-sensitive.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CapabilityDef& a, const CapabilityDef& b) { return a.token < b.token; });
    QJsonArray array;
    for (const CapabilityDef& definition : qAsConst(sorted))
        array.append(capabilityToJson(definition));
    return array;
}

QJsonObject capabilityToJson(const CapabilityDef& definition)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), definition.name);
    object.insert(QStringLiteral("token"), definition.token);
    object.insert(QStringLiteral("category"), definition.category);
    object.insert(QStringLiteral("description"), definition.description);
    object.insert(QStringLiteral("types"), QJsonArray::fromStringList(definition.types));
    return object;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
