/*
 * Exercises a download manager and its content decoder against a fake HTTP server driven by a JSON
 * scenario, in which each path maps to a list of answers and an unlisted path gets 404. A Recorder
 * connected to a manager turns every signal into one text line and collects the ids, original URLs
 * and client data of the final signals, downloadComplete and downloadError. runOne handles a
 * single download: it starts the server, lets a row configure the manager, waits for the final
 * signal and a quiet period, then compares the lines and the server's hit counts with the row.
 * Other tests drive ordering of several downloads, cancellation, refused and local URLs,
 * availability checks and password handling directly. init gives each test and row a fresh
 * temporary folder, which the server is given and files are written to.
 */
#include "manifests/downloadmanager.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapiresources.h"
#include "manifests/contentdecoder.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/httpfakeserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Every signal of a manager as one line, in the order they came.
class Recorder : public QObject
{
public:
    // The clock starts here, so retryTimes hold milliseconds since the Recorder was made; runOne
    // makes it just before calling download.
    explicit Recorder(DownloadManager& manager)
    {
        m_clock.start();
        connect(&manager, &DownloadManager::startStep, this,
                [this](int, const QString& text) { events << QStringLiteral("start ") + text; });
        connect(&manager, &DownloadManager::finishStep, this, [this](int, const QString& text, bool success) {
            events << (success ? QStringLiteral("finish ok ") : QStringLiteral("finish fail ")) + text;
        });
        connect(
            &manager, &DownloadManager::redirect, this,
            [this](int, int code, const QUrl&, const QUrl& previous, const QUrl& next) {
                events << QStringLiteral("redirect %1 %2 -> %3").arg(code).arg(previous.toString(), next.toString());
            });
        connect(&manager, &DownloadManager::downloadRetried, this,
                [this](int, const QUrl&, const QUrl& final, const QString& err) {
                    retryTimes << m_clock.elapsed();
                    events << QStringLiteral("retried %1 | %2").arg(final.toString(), err);
                });
        connect(&manager, &DownloadManager::downloadComplete, this,
                [this](int id, const QUrl& orig, const QUrl& final, const QByteArray& data, const QVariant& client) {
                    // Both final signals append to finals, origins and clientData, so the three
                    // lists stay aligned by index.
                    finals << id;
                    origins << orig;
                    clientData << client;
                    events << QStringLiteral("complete %1 | %2").arg(final.toString(), QString::fromUtf8(data));
                });
        connect(&manager, &DownloadManager::downloadError, this,
                [this](int id, const QUrl& orig, const QUrl& final, const QString& err) {
                    finals << id;
                    origins << orig;
                    // An error carries no client data, so an empty QVariant keeps clientData in
                    // step with finals.
                    clientData << QVariant();
                    events << QStringLiteral("error %1 | %2").arg(final.toString(), err);
                });
    }

    bool waitForFinals(int count, int timeoutMs = 20000)
    {
        // True once at least `count` final signals came. The 20 s default leaves room for four
        // attempts with a second between retries plus their time-outs.
        return QTest::qWaitFor([&] { return finals.size() >= count; }, timeoutMs);
    }

    QStringList events;
    QList<int> finals;
    QList<QUrl> origins;
    QList<QVariant> clientData;
    QList<qint64> retryTimes;

private:
    QElapsedTimer m_clock;
};

QJsonArray answers(std::initializer_list<QJsonObject> list)
{
    // The answers given to one path, in order. A path with a single answer gets it on every hit,
    // as the 503 row shows with four hits.
    QJsonArray array;
    for (const QJsonObject& answer : list)
        array.append(answer);
    return array;
}

// `text` as a zlib stream, the form of "Content-Encoding: deflate".
QByteArray zlibStream(const QByteArray& text)
{
    return qCompress(text, 9).mid(4); // without Qt's length prefix
}

// A text that compresses well and shows where it was cut.
QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text;
}

// Whether `recorded` holds the lines of `expected` in order, where an
// expected line that begins with "?" may be missing.
bool matchesEvents(const QStringList& recorded, const QStringList& expected)
{
    // `at` walks the recorded lines. A required line must match the next recorded one, while an
    // optional one is consumed only if it matches. Tracing recorded {s, d} against expected {s,
    // ?c, d}: s matches, ?c does not match d and is passed over, then d matches.
    int at = 0;
    for (const QString& line : expected) {
        const bool optional = line.startsWith(QLatin1Char('?'));
        if (at < recorded.size() && recorded.at(at) == (optional ? line.mid(1) : line))
            ++at;
        else if (!optional)
            return false;
    }
    // Every recorded line must be used up, so an extra recorded signal fails the match.
    return at == recorded.size();
}

} // namespace

class tst_DownloadManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void serverScenarios_data();
    void serverScenarios();
    void bounds_data();
    void bounds();
    void decoder_data();
    void decoder();
    void completionsComeInRequestOrder();
    void failureDoesNotHoldBackLaterRequests();
    void refusedCallsSendNoSignal();
    void cancelWhileRunning();
    void cancelDuringRetryWait();
    void refusedThreeTimesThenServed();
    void selfSignedServerIsNotRetried();
    void localUrls_data();
    void localUrls();
    void urlAvailability_data();
    void urlAvailability();
    void passwordsStayOutOfTexts();

private:
    QString fixtureFolder() const { return m_dir->path(); }
    static QStringList expand(QStringList lines, const HttpFakeServer& server);
    // One download of `path` from a server with `scenario`; compares the
    // manager's signals with `events` (a line that begins with "?" may be
    // missing) and the server's hits with `hits` ("path=count" or
    // "path=least..most").
    void runOne(const QJsonObject& scenario, const QString& path, int timeoutMs,
                const std::function<void(DownloadManager&)>& configure, const QStringList& events,
                const QStringList& hits);

    // Replaced in init before each test function and each data row, so files written by one row
    // never reach another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DownloadManager::initTestCase()
{
    // Requests go through Qt's application proxy: none here, whatever the
    // machine's proxy variables say.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    // With the variables gone and no application proxy, each request goes straight to the local
    // fake server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    registerQueryApiResources();
}

void tst_DownloadManager::init()
{
    // A fresh folder per test and row; an invalid one fails the test before any server starts.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// "{/path}" stands for the fake's URL of that path.
QStringList tst_DownloadManager::expand(QStringList lines, const HttpFakeServer& server)
{
    // Captures the path inside the braces, such as "/sub/b" from "{/sub/b}".
    static const QRegularExpression placeholder(QStringLiteral("\\{(/[^}]*)\\}"));
    for (QString& line : lines) {
        QRegularExpressionMatch match;
        // Each pass replaces the first placeholder still left and searches again from the start,
        // until none remains.
        while ((match = placeholder.match(line)).hasMatch())
            line.replace(match.capturedStart(), match.capturedLength(), server.url(match.captured(1)).toString());
    }
    return lines;
}

void tst_DownloadManager::serverScenarios_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("hits"); // "path=count" or "path=least..most"

    // A plain 200 answer with body "payload".
    const QJsonObject ok {{"body", "payload"}};
    const QString start = QStringLiteral("start Downloading URL: '{/a}'.");
    const QString done = QStringLiteral("finish ok Download complete: '{/a}'.");
    const QString failed = QStringLiteral("finish fail Download failed: '{/a}'.");

    QTest::newRow("200") << QJsonObject {{"/a", answers({ok})}} << "/a" << 0
                         << QStringList {start, done, "complete {/a} | payload"} << QStringList {"/a=1"};
    // The empty scenario answers 404, which ends the download after one hit with no retry.
    QTest::newRow("404 is not retried")
        << QJsonObject {} << "/a" << 0
        << QStringList {start, failed, "error {/a} | Error transferring {/a} - server replied: Not Found"}
        << QStringList {"/a=1"};

    const QString unavailable = QStringLiteral("Error transferring {/a} - server replied: Service Unavailable");
    // One attempt plus three retries makes four hits. Each retry line and the final error carry
    // the reply's own text.
    QTest::newRow("503 four times: three retries, then the reply's text")
        << QJsonObject {{"/a", answers({{{"status", 503}}})}} << "/a" << 0
        << QStringList {start,
                        "retried {/a} | " + unavailable,
                        "retried {/a} | " + unavailable,
                        "retried {/a} | " + unavailable,
                        failed,
                        "error {/a} | " + unavailable}
        << QStringList {"/a=4"};

    // Qt reports these statuses with errors outside the retryable list.
    for (const auto& status : {std::make_pair(408, "Request Timeout"), std::make_pair(500, "Internal Server Error"),
                               std::make_pair(502, "Bad Gateway"), std::make_pair(504, "Gateway Timeout")}) {
        // One retry, then success: two hits.
        QTest::addRow("%d then 200", status.first)
            << QJsonObject {{"/a", answers({{{"status", status.first}}, ok})}} << "/a" << 0
            << QStringList {start,
                            QStringLiteral("retried {/a} | Error transferring {/a} - server replied: %1")
                                .arg(QLatin1String(status.second)),
                            done, "complete {/a} | payload"}
            << QStringList {"/a=2"};
    }

    // Qt's HTTP layer sends a request once more by itself when its
    // connection closes before the answer came (the first request of a
    // manager, as a rule): such a send uses up an answer the manager never
    // sees. So a server that cuts some answers gets fewer retries, never more,
    // and its count of answers stays; one that cuts them all can get more
    // hits than the manager's four attempts.
    const QString closed = QStringLiteral("retried {/a} | Connection closed");
    const QJsonObject cut {{"body", "0123456789"}, {"cutAfter", 4}};
    const QJsonObject close {{"close", true}};
    const QString maybeClosed = "?" + closed;
    // Every retry line is optional here, because Qt's own resend may use up a cut answer unseen,
    // leaving fewer retries.
    const QStringList upToThreeRetries {start, maybeClosed, maybeClosed, maybeClosed, done, "complete {/a} | payload"};
    for (const auto& row :
         {std::make_pair("three cuts, then 200", cut), std::make_pair("closed three times, then 200", close)}) {
        QTest::newRow(row.first) << QJsonObject {{"/a", answers({row.second, row.second, row.second, ok})}} << "/a" << 0
                                 << upToThreeRetries << QStringList {"/a=4"};
    }
    const QStringList closedFourTimes {start, closed, closed, closed, failed, "error {/a} | Connection closed"};
    // Four attempts, each of which Qt may send once more itself, give between 4 and 8 hits.
    QTest::newRow("closed without an answer")
        << QJsonObject {{"/a", answers({close})}} << "/a" << 0 << closedFourTimes << QStringList {"/a=4..8"};
    // Now and then Qt ends such an answer without an error, as if its body
    // were whole: it is still cut.
    QTest::newRow("cut after the headers") << QJsonObject {{"/a", answers({{{"body", "0123456789"}, {"cutAfter", 0}}})}}
                                           << "/a" << 0 << closedFourTimes << QStringList {"/a=4..8"};
    // Chunks frame a body whatever Content-Length says, and some servers
    // send a larger one with them.
    const QJsonObject largerLength {{"Content-Length", "100000"}};
    for (const bool gzip : {false, true}) {
        // The body is sent in 4-byte chunks under a Content-Length of 100000, plain and then
        // gzip-compressed. Both must complete with the whole text and one hit.
        QTest::addRow("chunked%s, with a larger Content-Length", gzip ? " and compressed" : "")
            << QJsonObject {{"/a",
                             answers({{{"body", "hello world"},
                                       {"gzip", gzip},
                                       {"chunkSize", 4},
                                       {"headers", largerLength}}})}}
            << "/a" << 0 << QStringList {start, done, "complete {/a} | hello world"} << QStringList {"/a=1"};
    }
    // Qt ends a chunked body cut inside its chunks with "Connection closed",
    // or now and then without an error as if it were whole: a compressed one
    // is then known to be cut by its stream.
    const QString streamCut = QStringLiteral("Download of {/a} ended inside its compressed body");
    QStringList eitherCut {start};
    // For each of the three retries, either text may appear, or neither.
    for (int i = 0; i < 3; ++i)
        eitherCut << maybeClosed << "?retried {/a} | " + streamCut;
    // The final error may carry either text, so both are optional.
    eitherCut << failed << "?error {/a} | Connection closed" << "?error {/a} | " + streamCut;
    QTest::newRow("chunked and compressed, with a larger Content-Length, cut inside its chunks")
        << QJsonObject {{"/a",
                         answers({{{"body", QString::fromLatin1(numberedLines(2000))},
                                   {"gzip", true},
                                   {"chunkSize", 1000},
                                   {"cutAfter", 1500},
                                   {"headers", largerLength}}})}}
        << "/a" << 0 << eitherCut << QStringList {"/a=4..8"};
    // The 300 ms comes from the row's timeoutMs, which runOne passes to download.
    const QString timedOut = QStringLiteral("Download timed out: no data for 300 ms");
    QTest::newRow("stalled: the time-out text after the retries")
        << QJsonObject {{"/a", answers({{{"body", "0123456789"}, {"stallAfter", 3}}})}} << "/a" << 300
        << QStringList {start,
                        "retried {/a} | " + timedOut,
                        "retried {/a} | " + timedOut,
                        "retried {/a} | " + timedOut,
                        failed,
                        "error {/a} | " + timedOut}
        << QStringList {"/a=4"};

    // The relative "sub/b" is resolved against /a, giving /sub/b, and the completion reports the
    // redirected URL.
    QTest::newRow("302 with a relative Location")
        << QJsonObject {{"/a", answers({{{"status", 302}, {"headers", QJsonObject {{"Location", "sub/b"}}}}})},
                        {"/sub/b", answers({ok})}}
        << "/a" << 0 << QStringList {start, "redirect 302 {/a} -> {/sub/b}", done, "complete {/sub/b} | payload"}
        << QStringList {"/a=1", "/sub/b=1"};
    // An empty, malformed, file: or qrc: Location is refused: one hit, a finish text naming the
    // location, and no further request.
    for (const char* location : {"", "http://[zz", "file:///etc/passwd", "qrc:///manifests/empty-super-manifest.xml"}) {
        QTest::addRow("301 to '%s'", location)
            << QJsonObject {{"/a", answers({{{"status", 301}, {"headers", QJsonObject {{"Location", location}}}}})}}
            << "/a" << 0
            << QStringList {start, QStringLiteral("finish fail Download failed: '{/a}' (redirect '%1')").arg(location),
                            "error {/a} | Redirect URL is not valid"}
            << QStringList {"/a=1"};
    }

    // A chain /a -> /r1 -> ... -> /r11: ten redirects are followed.
    QJsonObject chain;
    QStringList chainEvents {start};
    QStringList chainHits;
    // i from 0 to 10 builds eleven 302 answers, /a to /r1 and so on up to /r10 to /r11. Only the
    // first ten get a redirect line.
    for (int i = 0; i <= 10; ++i) {
        const QString from = i == 0 ? QStringLiteral("/a") : QStringLiteral("/r%1").arg(i);
        const QString to = QStringLiteral("/r%1").arg(i + 1);
        chain.insert(from, answers({{{"status", 302}, {"headers", QJsonObject {{"Location", to}}}}}));
        if (i < 10)
            chainEvents << QStringLiteral("redirect 302 {%1} -> {%2}").arg(from, to);
        chainHits << from + QStringLiteral("=1");
    }
    // The eleventh 302, from /r10, is not followed. It ends as an error with /r10 as the final
    // URL, and /r11 is never hit.
    chainEvents << failed << "error {/r10} | Request failed with status code 302";
    chainHits << QStringLiteral("/r11=0");
    QTest::newRow("eleven redirects") << chain << "/a" << 0 << chainEvents << chainHits;
}

void tst_DownloadManager::serverScenarios()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, events);
    QFETCH(QStringList, hits);
    runOne(scenario, path, timeoutMs, nullptr, events, hits);
}

void tst_DownloadManager::runOne(const QJsonObject& scenario, const QString& path, int timeoutMs,
                                 const std::function<void(DownloadManager&)>& configure, const QStringList& events,
                                 const QStringList& hits)
{
    HttpFakeServer server(fixtureFolder());
    server.setScenario(scenario);
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    DownloadManager manager(nullptr);
    if (configure)
        configure(manager);
    Recorder recorder(manager);
    QString reason;
    // The arguments are the URL, the refusal text, the client data, the no-data time-out (0 for
    // the default) and no cancel token. A fresh manager's first id is 1.
    const int id = manager.download(server.url(path), reason, QStringLiteral("client"), timeoutMs, nullptr);
    QCOMPARE(id, 1);
    QVERIFY(recorder.waitForFinals(1));
    QTest::qWait(200); // nothing may follow the outcome
    QCOMPARE(recorder.finals, QList<int> {id});
    // origins holds the requested URL even when redirects led elsewhere.
    QCOMPARE(recorder.origins.value(0), server.url(path));
    const QStringList expected = expand(events, server);
    QVERIFY2(matchesEvents(recorder.events, expected),
             qPrintable(QStringLiteral("recorded:\n%1\nexpected:\n%2")
                            .arg(recorder.events.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')))));
    // The first retry waits a second after the first attempt, which began after the clock.
    for (int i = 0; i < recorder.retryTimes.size(); ++i)
        QVERIFY2(recorder.retryTimes.at(i) - (i > 0 ? recorder.retryTimes.at(i - 1) : 0) >= 900,
                 "retries one second apart");
    // Every attempt reached the server; Qt may have sent one again.
    QVERIFY(server.hits(path) >= 1 + recorder.retryTimes.size());
    // Tracing "/a=4..8": counted is "/a", range is "4..8", least 4 and most 8. "/a=1" gives least
    // and most both 1.
    for (const QString& entry : hits) {
        const QString counted = entry.section(QLatin1Char('='), 0, 0);
        const QString range = entry.section(QLatin1Char('='), 1);
        const int least = range.section(QStringLiteral(".."), 0, 0).toInt();
        const int most = range.contains(QStringLiteral("..")) ? range.section(QStringLiteral(".."), 1).toInt() : least;
        const int found = server.hits(counted);
        QVERIFY2(found >= least && found <= most,
                 qPrintable(QStringLiteral("%1 hits of %2, expected %3").arg(found).arg(counted, range)));
    }
}

void tst_DownloadManager::bounds_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QVariantMap>("files"); // written below the fixture folder first
    QTest::addColumn<int>("totalMs"); // 0: the default
    QTest::addColumn<int>("maxBytes"); // 0: the default
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("hits");

    const QString start = QStringLiteral("start Downloading URL: '{/a}'.");
    const QString done = QStringLiteral("finish ok Download complete: '{/a}'.");
    const QString failed = QStringLiteral("finish fail Download failed: '{/a}'.");
    const auto retriedThenFailed = [&](const QString& text) {
        return QStringList {start,  "retried {/a} | " + text, "retried {/a} | " + text, "retried {/a} | " + text,
                            failed, "error {/a} | " + text};
    };
    // The size rows test the limit, not its default: a small one keeps them
    // quick in a sanitized client on a busy machine.
    const int kSmallLimit = 1 << 20;
    // 1048576 is kSmallLimit, 1 << 20, and matches maxBytes in the size rows.
    const QString tooLarge = QStringLiteral("error {/a} | Download of {/a} exceeds 1048576 bytes");

    QTest::newRow("compressed body") << QJsonObject {{"/a", answers({{{"body", "payload"}, {"gzip", true}}})}}
                                     << QVariantMap() << 0 << 0 << QStringList {start, done, "complete {/a} | payload"}
                                     << QStringList {"/a=1"};
    // Eight MiB of compressed zeros inflate past the 1 MiB limit. This fails at once, not retried,
    // after one hit.
    QTest::newRow("gzip bomb: past the size limit, not retried")
        << QJsonObject {{"/a", answers({{{"gzipZeros", 8.0 * 1024 * 1024}}})}} << QVariantMap() << 0 << kSmallLimit
        << QStringList {start, failed, tooLarge} << QStringList {"/a=1"};
    // A body that never ends meets the same size limit and the same unretried failure.
    QTest::newRow("endless body") << QJsonObject {{"/a", answers({{{"endless", true}}})}} << QVariantMap() << 0
                                  << kSmallLimit << QStringList {start, failed, tooLarge} << QStringList {"/a=1"};
    // A thousand bytes sent slowly keep data flowing but overrun the 800 ms total. Each attempt
    // fails as a time-out and is retried, giving four hits.
    QTest::newRow("slow drip: past the total time, retried like a time-out")
        << QJsonObject {{"/a", answers({{{"body", QString(1000, 'x')}, {"drip", 50}}})}} << QVariantMap() << 800 << 0
        << retriedThenFailed("Download timed out: not complete within 800 ms") << QStringList {"/a=4"};
    // Qt's own inflation forgets the Content-Length: this passed as whole.
    QTest::newRow("compressed body shorter than its Content-Length")
        << QJsonObject {{"/a",
                         answers({{{"body", QString::fromLatin1(numberedLines(2000))},
                                   {"gzip", true},
                                   {"cutAfter", 200}}})}}
        << QVariantMap() << 0 << 0 << retriedThenFailed("Connection closed")
        << QStringList {"/a=4..8"}; // Qt may send one again itself, as in the rows of cut answers
    // A deflate stream cut in half, written to cut.z and served with Content-Encoding deflate.
    // Each attempt ends inside the stream and is retried.
    const QByteArray stream = zlibStream(numberedLines(2000));
    QTest::newRow("compressed stream that ends early")
        << QJsonObject {{"/a",
                         answers({{{"file", "cut.z"}, {"headers", QJsonObject {{"Content-Encoding", "deflate"}}}}})}}
        << QVariantMap {{"cut.z", stream.left(stream.size() / 2)}} << 0 << 0
        << retriedThenFailed("Download of {/a} ended inside its compressed body") << QStringList {"/a=4"};
    // Bytes that are not gzip under a gzip label count as corrupt: one hit and no retry.
    QTest::newRow("corrupt compressed body")
        << QJsonObject {{"/a",
                         answers({{{"body", "0123456789"}, {"headers", QJsonObject {{"Content-Encoding", "gzip"}}}}})}}
        << QVariantMap() << 0 << 0
        << QStringList {start, failed, "error {/a} | Download of {/a} has a corrupt compressed body"}
        << QStringList {"/a=1"};
    // Qt 5.15 reads a chunk size it cannot parse as 0, the last chunk, and
    // gives no sign of it: the body ends there. A document cut so ends in its
    // reader's error (the loader's rows).
    QTest::newRow("chunk size 'zz': the body ends before it")
        << QJsonObject {{"/a", answers({{{"chunked", "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n"}}})}} << QVariantMap()
        << 0 << 0 << QStringList {start, done, "complete {/a} | hello"} << QStringList {"/a=1"};
    QTest::newRow("chunk size 2^64-1: the body ends before it")
        << QJsonObject {{"/a", answers({{{"chunked", "5\r\nhello\r\nffffffffffffffff\r\nworld\r\n0\r\n\r\n"}}})}}
        << QVariantMap() << 0 << 0 << QStringList {start, done, "complete {/a} | hello"} << QStringList {"/a=1"};
}

void tst_DownloadManager::bounds()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QVariantMap, files);
    QFETCH(int, totalMs);
    QFETCH(int, maxBytes);
    QFETCH(QStringList, events);
    QFETCH(QStringList, hits);

    // Files are written before runOne starts the server, so "file" answers can serve them.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(fixtureFolder()).filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(it.value().toByteArray()), qint64(it.value().toByteArray().size()));
    }
    runOne(
        scenario, "/a", 0,
        [totalMs, maxBytes](DownloadManager& manager) {
            // Each fresh manager first shows the default limit, 64 << 20 = 67108864 bytes, before
            // a row sets its own.
            QCOMPARE(manager.maxBodyBytes(), qint64(64) << 20);
            if (totalMs > 0)
                manager.setTotalTimeout(totalMs);
            if (maxBytes > 0)
                manager.setMaxBodyBytes(maxBytes);
        },
        events, hits);
}

void tst_DownloadManager::decoder_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("result"); // "ok", "too large" or "corrupt"
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("body"); // for "ok"

    const QByteArray text = numberedLines(3000);
    const QByteArray zlib = zlibStream(text);
    // The zlib stream without its 2-byte header and 4-byte check: raw deflate.
    const QByteArray raw = zlib.mid(2, zlib.size() - 6);
    // Four MiB (1 << 22) of zeros, compressed, against a 1 MiB limit.
    const QByteArray zeros = zlibStream(QByteArray(1 << 22, '\0'));
    const int kMiB = 1 << 20;

    QTest::newRow("identity") << QByteArray() << text << kMiB << "ok" << true << text;
    // An encoding the decoder does not handle passes bytes through unchanged.
    QTest::newRow("unknown coding passes unchanged") << QByteArray("br") << text << kMiB << "ok" << true << text;
    QTest::newRow("deflate, zlib stream") << QByteArray("deflate") << zlib << kMiB << "ok" << true << text;
    // The coding name is matched regardless of case, and "deflate" accepts raw deflate as well as
    // a zlib stream.
    QTest::newRow("deflate without its header") << QByteArray("Deflate") << raw << kMiB << "ok" << true << text;
    QTest::newRow("bytes after the stream are ignored")
        << QByteArray("deflate") << zlib + "trailing" << kMiB << "ok" << true << text;
    // A stream cut short decodes without error but is not complete.
    QTest::newRow("cut stream: incomplete")
        << QByteArray("deflate") << zlib.left(zlib.size() / 2) << kMiB << "ok" << false << QByteArray();
    QTest::newRow("garbage") << QByteArray("gzip") << QByteArray("0123456789") << kMiB << "corrupt" << false
                             << QByteArray();
    QTest::newRow("4 MiB of zeros against 1 MiB")
        << QByteArray("deflate") << zeros << kMiB << "too large" << false << QByteArray();
    // Identity output still counts against the limit. This row's `complete` is never checked,
    // since a TooLarge result returns before that check.
    QTest::newRow("identity past the limit")
        << QByteArray() << QByteArray(2000, 'x') << 1000 << "too large" << true << QByteArray();
}

void tst_DownloadManager::decoder()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, raw);
    QFETCH(int, limit);
    QFETCH(QString, result);
    QFETCH(bool, complete);
    QFETCH(QByteArray, body);

    // Fed in small slices, as replies arrive.
    ContentDecoder decoder;
    decoder.reset(encoding);
    QByteArray out;
    ContentDecoder::Result last = ContentDecoder::Result::Ok;
    // Decoding stops at the first result other than Ok. out collects all output.
    for (int at = 0; at < raw.size() && last == ContentDecoder::Result::Ok; at += 1000)
        last = decoder.decode(raw.mid(at, 1000), out, limit);
    const QString found = last == ContentDecoder::Result::Ok ? QStringLiteral("ok")
        : last == ContentDecoder::Result::TooLarge           ? QStringLiteral("too large")
                                                             : QStringLiteral("corrupt");
    QCOMPARE(found, result);
    if (last == ContentDecoder::Result::TooLarge) {
        // Stopped within one output slice of the limit.
        QVERIFY(out.size() > limit);
        // For 2000 identity bytes against a limit of 1000, out must end between 1001 and 66536
        // bytes.
        QVERIFY(out.size() <= limit + 64 * 1024);
        return;
    }
    QCOMPARE(decoder.isComplete(), complete);
    // The body is compared only when the stream ended whole.
    if (complete)
        QCOMPARE(out, body);
}

void tst_DownloadManager::completionsComeInRequestOrder()
{
    HttpFakeServer server(fixtureFolder());
    server.setScenario({{"/a", answers({{{"body", "A"}, {"delay", 400}}})},
                        {"/b", answers({{{"body", "B"}, {"delay", 800}}})},
                        {"/c", answers({{{"body", "C"}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    DownloadManager manager(nullptr);
    // Qt's network object is made at the first request and serves them all.
    QVERIFY(!manager.findChild<QNetworkAccessManager*>());
    Recorder recorder(manager);
    QString reason;
    // The client data 1, 2 and 3 must come back with the matching completions.
    const int a = manager.download(server.url("/a"), reason, 1, 0, nullptr);
    const int b = manager.download(server.url("/b"), reason, 2, 0, nullptr);
    const int c = manager.download(server.url("/c"), reason, 3, 0, nullptr);
    QCOMPARE(QList<int>({a, b, c}), QList<int>({1, 2, 3}));
    QCOMPARE(manager.findChildren<QNetworkAccessManager*>().size(), 1);

    // C is in first, but waits for A and B.
    QVERIFY(QTest::qWaitFor([&] { return server.hits("/c") == 1; }, 10000));
    // /a waits 400 ms before answering, so 150 ms after C's hit no final signal may have come,
    // even though C is answered.
    QTest::qWait(150);
    QVERIFY(recorder.finals.isEmpty());
    QVERIFY(recorder.waitForFinals(3));
    // Completions arrive in request order, and the client data follows them.
    QCOMPARE(recorder.finals, QList<int>({a, b, c}));
    QCOMPARE(recorder.clientData, QList<QVariant>({1, 2, 3}));
}

void tst_DownloadManager::failureDoesNotHoldBackLaterRequests()
{
    HttpFakeServer server(fixtureFolder());
    server.setScenario({{"/a", answers({{{"body", "A"}, {"delay", 800}}})},
                        {"/b", answers({{{"status", 404}, {"delay", 200}}})},
                        {"/c", answers({{{"body", "C"}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    QString reason;
    const int a = manager.download(server.url("/a"), reason, {}, 0, nullptr);
    const int b = manager.download(server.url("/b"), reason, {}, 0, nullptr);
    const int c = manager.download(server.url("/c"), reason, {}, 0, nullptr);

    // B's failure is reported at once; C's completion waits for A.
    QVERIFY(recorder.waitForFinals(1));
    // B's 404 comes first even though A was requested earlier; errors are not held back.
    QCOMPARE(recorder.finals, QList<int> {b});
    QVERIFY(recorder.waitForFinals(3));
    // C completes only after A, so completions still keep request order.
    QCOMPARE(recorder.finals, QList<int>({b, a, c}));
}

void tst_DownloadManager::refusedCallsSendNoSignal()
{
    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    QString reason;

    // An invalid URL is refused at once with -1 and a reason.
    QCOMPARE(manager.download(QUrl(QStringLiteral("http://[zz")), reason, {}, 0, nullptr), -1);
    QCOMPARE(reason, QStringLiteral("the URL provided is not valid"));

    auto token = std::make_shared<NbkCancelToken>();
    token->cancel();
    // A token cancelled before the call refuses the download without contacting anything.
    QCOMPARE(manager.download(QUrl::fromLocalFile(fixtureFolder()), reason, {}, 0, token), -1);
    QCOMPARE(reason, QStringLiteral("Download operation canceled"));

    // Neither used up an id; a file that is not there is refused at once but does.
    const QString missing = QDir(fixtureFolder()).filePath(QStringLiteral("missing.xml"));
    QCOMPARE(manager.download(QUrl::fromLocalFile(missing), reason, {}, 0, nullptr), -1);
    QVERIFY2(reason.contains(missing), qPrintable(reason));

    // So are a named pipe, which Qt would open and wait on for a writer for
    // ever, and a link to a device.
    const QString fifo = QDir(fixtureFolder()).filePath(QStringLiteral("fifo.xml"));
    // Mode 0600 allows the owner to read and write the pipe; creation must succeed.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = QDir(fixtureFolder()).filePath(QStringLiteral("zero.xml"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), device));
    for (const QString& path : {fifo, device}) {
        // The 60 s bound makes a download or availability check that blocks on the pipe or device
        // fail the test instead of hanging it.
        QVERIFY2(sentreltest::returnsWithin(60000,
                                            [&] {
                                                QString ignored;
                                                manager.download(QUrl::fromLocalFile(path), ignored, {}, 0, nullptr);
                                                manager.isUrlAvailable(QUrl::fromLocalFile(path), 0);
                                            }),
                 qPrintable(path));
        QCOMPARE(manager.download(QUrl::fromLocalFile(path), reason, {}, 0, nullptr), -1);
        // The refusal names the path and says it is not a regular file; availability is false for
        // both.
        QCOMPARE(reason, QStringLiteral("Error opening %1: not a regular file").arg(path));
        QVERIFY(!manager.isUrlAvailable(QUrl::fromLocalFile(path), 0));
    }

    QFile present(QDir(fixtureFolder()).filePath(QStringLiteral("present.xml")));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write("x");
    present.close();
    // Id 4, not 1, counts the ids taken by the local-file refusals before it.
    QCOMPARE(manager.download(QUrl::fromLocalFile(present.fileName()), reason, {}, 0, nullptr), 4);
    QVERIFY(recorder.waitForFinals(1));
    QTest::qWait(100);
    // After 100 ms of quiet, id 4 is the only final signal: no refused call sent one.
    QCOMPARE(recorder.finals, QList<int> {4});
}

void tst_DownloadManager::cancelWhileRunning()
{
    HttpFakeServer server(fixtureFolder());
    // The server stalls partway through its body, so the request stays open until the cancel.
    server.setScenario({{"/a", answers({{{"body", "0123456789"}, {"stallAfter", 2}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    auto token = std::make_shared<NbkCancelToken>();
    QString reason;
    QCOMPARE(manager.download(server.url("/a"), reason, {}, 0, token), 1);
    QVERIFY(QTest::qWaitFor([&] { return server.hits("/a") == 1; }, 10000));
    // Cancelled after the request reached the server and while its body stalls.
    token->cancel();
    QVERIFY(recorder.waitForFinals(1, 5000));
    QTest::qWait(1500); // past a retry delay: nothing more
    QCOMPARE(recorder.events.mid(1),
             expand({"finish fail Download failed: '{/a}'.", "error {/a} | Operation canceled"}, server));
    // No retry follows a cancel: the server saw a single request.
    QCOMPARE(server.hits("/a"), 1);
}

void tst_DownloadManager::cancelDuringRetryWait()
{
    HttpFakeServer server(fixtureFolder());
    // Every hit gets 503, so a retry is scheduled one second after the first attempt.
    server.setScenario({{"/a", answers({{{"status", 503}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    auto token = std::make_shared<NbkCancelToken>();
    QString reason;
    QCOMPARE(manager.download(server.url("/a"), reason, {}, 0, token), 1);
    QVERIFY(QTest::qWaitFor([&] { return server.hits("/a") == 1; }, 10000));
    QTest::qWait(200);
    // The cancel lands about 200 ms into that one-second wait.
    token->cancel(); // while the retry waits

    QVERIFY(recorder.waitForFinals(1, 5000));
    QTest::qWait(1500);
    const QString unavailable = QStringLiteral("Error transferring {/a} - server replied: Service Unavailable");
    QCOMPARE(recorder.events.mid(1),
             expand({"retried {/a} | " + unavailable, "finish fail Download failed: '{/a}'.",
                     "error {/a} | Operation canceled"},
                    server));
    // The scheduled retry never runs, so the server still has one hit.
    QCOMPARE(server.hits("/a"), 1);
}

void tst_DownloadManager::refusedThreeTimesThenServed()
{
    HttpFakeServer server(fixtureFolder());
    server.setScenario({{"/a", answers({{{"body", "back"}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    // The port is taken while the server runs and reused after the kill, so the URL stays valid.
    const int port = server.port();
    server.kill();

    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    // The third retry finds the server up again.
    connect(&manager, &DownloadManager::downloadRetried, this, [&] {
        if (recorder.retryTimes.size() == 3)
            QVERIFY2(server.start(port), qPrintable(server.errorText()));
    });
    QString reason;
    QCOMPARE(manager.download(server.url("/a"), reason, {}, 0, nullptr), 1);
    QVERIFY(recorder.waitForFinals(1));
    QCOMPARE(recorder.events.filter(QStringLiteral("retried")),
             expand(QVector<QString>(3, QStringLiteral("retried {/a} | Connection refused")).toList(), server));
    QCOMPARE(recorder.events.last(), expand({"complete {/a} | back"}, server).first());
    // Refused attempts never reach the server, so only the final one is counted.
    QCOMPARE(server.hits("/a"), 1);

    // Killed for good: refused four times, then the reply's text.
    server.kill();
    // The same manager gives the next download id 2.
    QCOMPARE(manager.download(server.url("/a"), reason, {}, 0, nullptr), 2);
    QVERIFY(recorder.waitForFinals(2));
    QCOMPARE(recorder.events.last(), expand({"error {/a} | Connection refused"}, server).first());
    // Three retries from each download make six retry lines in all.
    QCOMPARE(recorder.events.filter(QStringLiteral("retried")).size(), 6);
}

void tst_DownloadManager::selfSignedServerIsNotRetried()
{
    QString certificate;
    QString key;
    QString error;
    QVERIFY2(HttpFakeServer::makeSelfSignedCertificate(fixtureFolder(), &certificate, &key, &error), qPrintable(error));
    HttpFakeServer server(fixtureFolder());
    server.setTls(certificate, key);
    server.setScenario({{"/a", answers({{{"body", "secret"}}})}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QCOMPARE(server.url("/a").scheme(), QStringLiteral("https"));

    DownloadManager manager(nullptr);
    Recorder recorder(manager);
    QString reason;
    QCOMPARE(manager.download(server.url("/a"), reason, {}, 0, nullptr), 1);
    QVERIFY(recorder.waitForFinals(1));
    QTest::qWait(1500);
    QCOMPARE(recorder.finals.size(), 1);
    QVERIFY(recorder.events.filter(QStringLiteral("retried")).isEmpty());
    const QString last = recorder.events.last();
    QVERIFY2(last.startsWith(QStringLiteral("error "))
                 && last.contains(QStringLiteral("self-signed"), Qt::CaseInsensitive),
             qPrintable(last));
    // The TLS handshake fails before any HTTP request, so the server counts no hit.
    QCOMPARE(server.hits("/a"), 0);
}

void tst_DownloadManager::localUrls_data()
{
    QTest::addColumn<QString>("file"); // below the fixture folder; empty: the resource
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("file") << "super.xml" << QByteArray("<super-manifest/>\n");
    // No bytes, so no HTTP status: it still reaches its reader.
    QTest::newRow("empty file") << "empty.xml" << QByteArray();
    // An empty file name selects the qrc resource URL; its content is read from the resource to
    // compare.
    QTest::newRow("qrc: the built-in empty super-manifest") << QString() << QByteArray();
}

void tst_DownloadManager::localUrls()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);

    QUrl url(QStringLiteral("qrc:///manifests/empty-super-manifest.xml"));
    if (!file.isEmpty()) {
        QFile out(QDir(fixtureFolder()).filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        url = QUrl::fromLocalFile(out.fileName());
    } else {
        QFile resource(QStringLiteral(":/manifests/empty-super-manifest.xml"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        content = resource.readAll();
        QCOMPARE(content.size(), 172);
    }

    DownloadManager manager(nullptr);
    QSignalSpy complete(&manager, &DownloadManager::downloadComplete);
    QSignalSpy failed(&manager, &DownloadManager::downloadError);
    QString reason;
    QCOMPARE(manager.download(url, reason, 7, 0, nullptr), 1);
    QVERIFY(complete.wait(5000));
    QTest::qWait(100);
    QCOMPARE(complete.size(), 1);
    QCOMPARE(failed.size(), 0);
    // The completion's arguments are the id, the original URL, the final URL, the data and the
    // client data, so the indices 2, 3 and 4 check the final URL, bytes and 7.
    QCOMPARE(complete.at(0).at(2).toUrl(), url);
    QCOMPARE(complete.at(0).at(3).toByteArray(), content);
    QCOMPARE(complete.at(0).at(4).toInt(), 7);
}

void tst_DownloadManager::urlAvailability_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<bool>("available");

    QTest::newRow("200") << QJsonObject {{"/a", answers({{{"body", "x"}}})}} << true << true;
    QTest::newRow("404") << QJsonObject {} << true << false;
    QTest::newRow("refused") << QJsonObject {} << false << false;
    // The server sends part of a body and then stalls, within the 500 ms time-out given below. The
    // check must answer false.
    QTest::newRow("stalled, within its time-out")
        << QJsonObject {{"/a", answers({{{"body", "0123"}, {"stallAfter", 1}}})}} << true << false;
}

void tst_DownloadManager::urlAvailability()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(bool, serverUp);
    QFETCH(bool, available);

    HttpFakeServer server(fixtureFolder());
    server.setScenario(scenario);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    if (!serverUp)
        server.kill();
    DownloadManager manager(nullptr);
    QSignalSpy verbose(&manager, &DownloadManager::verboseOutput);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(manager.isUrlAvailable(server.url("/a"), 500), available);
    // Even a stalled or refused check must return well within 5 s.
    QVERIFY(clock.elapsed() < 5000);
    // Each check emits exactly one verbose line, whose second argument gives the URL and the
    // result.
    QCOMPARE(verbose.size(), 1);
    QCOMPARE(
        verbose.at(0).at(1).toString(),
        QStringLiteral("Is URL '%1' available: '%2'.").arg(server.url("/a").toString(), available ? "true" : "false"));
}

void tst_DownloadManager::passwordsStayOutOfTexts()
{
    const QString logPath = QDir(fixtureFolder()).filePath(QStringLiteral("nbk.log"));
    qputenv("NBK_QUERY_API_LOG_FILE", logPath.toLocal8Bit());
    qputenv("NBK_QUERY_API_LOG_LEVEL", "9");
    // The Logger reads these variables when built. They are unset right after, yet it stays
    // enabled and writes to that file.
    Logger logger;
    qunsetenv("NBK_QUERY_API_LOG_FILE");
    qunsetenv("NBK_QUERY_API_LOG_LEVEL");
    QVERIFY(logger.isEnabled());

    HttpFakeServer server(fixtureFolder());
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QUrl url = server.url("/missing");
    // The URL carries a user name and a password.
    url.setUserInfo(QStringLiteral("ann:s3cret"));

    DownloadManager manager(&logger);
    // The message level set here comes back as the first argument of startStep.
    manager.setMessageLevel(4);
    QSignalSpy starts(&manager, &DownloadManager::startStep);
    QSignalSpy finishes(&manager, &DownloadManager::finishStep);
    QSignalSpy errors(&manager, &DownloadManager::downloadError);
    QString reason;
    QCOMPARE(manager.download(url, reason, {}, 0, nullptr), 1);
    QVERIFY(errors.wait(10000));

    // The signal keeps the URL whole; texts and the log do not.
    QCOMPARE(errors.at(0).at(1).toUrl(), url);
    QCOMPARE(starts.at(0).at(0).toInt(), 4);
    QCOMPARE(starts.at(0).at(1).toString(),
             QStringLiteral("Downloading URL: '%1'.").arg(url.toString(QUrl::RemovePassword)));
    // Only the password is removed from texts; the user name stays in the URL shown.
    QVERIFY(starts.at(0).at(1).toString().contains(QStringLiteral("ann@")));
    QVERIFY(!finishes.at(0).at(1).toString().contains(QStringLiteral("s3cret")));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("Download failed"));
    // The log holds the failure but not the password.
    QVERIFY(!logged.contains("s3cret"));
}

QTEST_GUILESS_MAIN(tst_DownloadManager)
#include "tst_downloadmanager.moc"
