// Feeds arbitrary bytes as the local content store's "watchlist.json": the
// list read from them is written back over them, and the written file must
// read back as the same list and keep every other member of a valid object.

#include "assets/localcontent/watchlist.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString name = QStringLiteral("watchlist.json");
    QueryAPIErrorList errors;
    const QStringList urls = parseWatchList(bytes, name, &errors);
    const bool readable = errors.errorCount() == 0;

    QueryAPIErrorList writeErrors;
    const QByteArray written = watchListFileBytes(bytes, true, urls, name, &writeErrors);
    QueryAPIErrorList rereadErrors;
    if (parseWatchList(written, name, &rereadErrors) != urls || rereadErrors.count() != 0)
        fail("the written list does not read back as the same list");

    QJsonObject before = readable ? QJsonDocument::fromJson(bytes).object() : QJsonObject();
    QJsonObject after = QJsonDocument::fromJson(written).object();
    // The list member, also where a name is the list's up to a U+0000 (the
    // parser's view of names): the writer drops those.
    for (QJsonObject* object : {&before, &after}) {
        for (const QString& key : object->keys()) {
            if (key.section(QChar(0), 0, 0) == QLatin1String("watchlist"))
                object->remove(key);
        }
    }
    // As written: Qt's object comparison is unreliable for names holding a U+0000.
    if (QJsonDocument(before).toJson() != QJsonDocument(after).toJson())
        fail("members other than the list changed");
    return 0;
}
