#include "environment/applications/jsonobjectfile.h"

#include "environment/installation/jsonscanner.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A property file is a few kilobytes; this bounds what a hostile one costs.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

} // namespace

bool readJsonObjectFile(const QString& path, QJsonObject& object, QString& error)
{
    QFile file(path);
    if (!openRegularFileForReading(file)) {
        error = file.errorString();
        return false;
    }
    if (file.size() > kMaxBytes) {
        error = QStringLiteral("file is larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        error = QStringLiteral("file is larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        error = JsonScanner::describe(finding);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        error = parseError.errorString();
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("file does not contain a JSON object");
        return false;
    }
    object = document.object();
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
