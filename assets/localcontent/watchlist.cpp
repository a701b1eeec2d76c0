#include "assets/localcontent/watchlist.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/jsonscanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kMember = QStringLiteral("watchlist");

void report(QueryAPIErrorList* errors, int severity, const QString& fileName, const QString& text)
{
    if (errors)
        errors->append(QueryAPIError(severity, QStringLiteral("%1: %2").arg(fileName, text)), false);
}

// The document of the bytes, or an empty one with the reason in `problem`.
// The scanner's findings count as parse errors, and it runs first: Qt's
// parser would keep only one of two repeated members (and leak the other),
// and turn a stray escape into another character.
QJsonDocument parsed(const QByteArray& bytes, QString& problem)
{
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        problem = JsonScanner::describe(finding);
        return QJsonDocument();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull())
        problem = parseError.errorString();
    return document;
}

} // namespace

QStringList parseWatchList(const QByteArray& bytes, const QString& fileName, QueryAPIErrorList* errors)
{
    QStringList urls;
    QString problem;
    const QJsonDocument document = parsed(bytes, problem);
    if (!problem.isEmpty()) {
        report(errors, QueryAPIError::SeverityError, fileName, problem);
        return urls;
    }
    const QJsonValue list = document.object().value(kMember);
    if (!document.isObject() || list.isUndefined()) {
        report(errors, QueryAPIError::SeverityWarning, fileName, QStringLiteral("'/watchlist': not found"));
        return urls;
    }
    if (!list.isArray()) {
        report(errors, QueryAPIError::SeverityWarning, fileName, QStringLiteral("'/watchlist': expected array"));
        return urls;
    }
    const QJsonArray array = list.toArray();
    for (const QJsonValue& element : array) {
        if (element.isString())
            urls.append(element.toString());
    }
    return urls;
}

QByteArray watchListFileBytes(const QByteArray& oldBytes, bool hadFile, const QStringList& urls,
                              const QString& fileName, QueryAPIErrorList* errors)
{
    QJsonObject object;
    if (hadFile) {
        QString problem;
        const QJsonDocument document = parsed(oldBytes, problem);
        if (!problem.isEmpty())
            report(errors, QueryAPIError::SeverityWarning, fileName, problem);
        else if (document.isObject())
            object = document.object();
    }
    // The parser compares member names only up to a U+0000: a kept
    // "watchlist\u0000…" would repeat the list member, and the file would no
    // longer read back.
    for (const QString& name : object.keys()) {
        if (name != kMember && name.startsWith(kMember) && name.at(kMember.size()) == QChar(0))
            object.remove(name);
    }
    object.insert(kMember, QJsonArray::fromStringList(urls));
    // The parser drops a U+FEFF at the start of a text it reads unescaped, so
    // the writer's raw one is escaped (its bytes stand only inside texts).
    return QJsonDocument(object).toJson(QJsonDocument::Indented).replace("\xEF\xBB\xBF", "\\ufeff");
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
