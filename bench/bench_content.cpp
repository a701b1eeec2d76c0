// Getting content, each figure beside a baseline measured in the same run:
// - the loader on generated manifest sets (100, 1,000 and 10,000 items) as a
//   file: tree, through DownloadManager and ManifestLoader, beside reading the
//   same files and building the database directly;
// - 1,000 small downloads at once and one 50 MB body from the test server,
//   beside bare QNetworkAccessManager gets of the same URLs;
// - the manifest writer on the 10,000-item database, beside a bare
//   QXmlStreamWriter writing the same elements and one file write each.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/downloadmanager.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestloader.h"
#include "manifests/manifestparser.h"
#include "manifests/manifestwriter.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/environment/manifestgenerator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Each figure in the tables is the best of this many runs, both for the measured path and for its
// baseline.
constexpr int kRuns = 5;
constexpr int kSmallFiles = 1000;
// 50 * 1024 * 1024 = 52,428,800 bytes for the one large body that the test server sends from /big.
constexpr int kBigBytes = 50 * 1024 * 1024;

// The relative URIs and capability-url values must match the file names that writeSet uses,
// because writeSet places this text as super.xml in the same folder as those files.
const char kSuperManifest[]
    = "<super-manifest version=\"2.0\">\n"
      "<app-manifest-list><app-manifest dependency-url=\"dependencies.xml\" capability-url=\"capabilities.json\">"
      "<uri>apps.xml</uri></app-manifest></app-manifest-list>\n"
      "<board-manifest-list><board-manifest capability-url=\"capabilities.json\"><uri>boards.xml</uri>"
      "</board-manifest></board-manifest-list>\n"
      "<middleware-manifest-list><middleware-manifest capability-url=\"capabilities.json\"><uri>middleware.xml</uri>"
      "</middleware-manifest></middleware-manifest-list>\n"
      "</super-manifest>\n";

// Any fixture, network or loader failure ends the process with status 1 at once, so a broken step
// cannot leave a figure in the tables.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_content: %s\n", what);
    std::exit(1);
}

// A short write counts as a failure as well, because the count that write returns is compared with
// the full size.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write a fixture file");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read a fixture file");
    return file.readAll();
}

// Runs the event loop until `done` holds; a minute at most.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The predicate is checked before the first pass, so an already true condition returns without
    // turning the loop.
    while (!done()) {
        // After 60,000 ms of waiting, fail exits the process.
        if (clock.elapsed() > 60000)
            fail("a wait ran out of time");
        // Each pass handles events for at most 50 ms, so `done` and the time limit are checked
        // again at least that often even when no event arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

double best(int runs, const std::function<double()>& measure)
{
    // The start value is higher than any real time, so the first measure always replaces it.
    double result = 1e300;
    for (int run = 0; run < runs; ++run)
        result = std::min(result, measure());
    return result;
}

void goal(const char* name, double figure, double limit)
{
    // The result is met when the figure is at most the limit. For example, 0.91 against 1.00
    // prints met, and 1.42 against 1.30 prints missed.
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// The generated set as files, with a super-manifest naming them.
void writeSet(const GeneratedManifests& m, const QDir& folder)
{
    writeFile(folder.filePath(QStringLiteral("boards.xml")), m.boards);
    writeFile(folder.filePath(QStringLiteral("middleware.xml")), m.middleware);
    writeFile(folder.filePath(QStringLiteral("apps.xml")), m.apps);
    writeFile(folder.filePath(QStringLiteral("dependencies.xml")), m.dependencies);
    writeFile(folder.filePath(QStringLiteral("capabilities.json")), m.capabilities);
    writeFile(folder.filePath(QStringLiteral("super.xml")), kSuperManifest);
}

// The baseline: the same files read and the database built without the loader.
std::shared_ptr<ManifestDbMaker> buildDirectly(const QDir& folder, QueryAPIErrorList& errors)
{
    // The loader path builds its maker with the same version, so both builds are comparable.
    auto maker = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    // Capabilities are read first because every parser below takes the definitions.
    const QVector<CapabilityDef> definitions = readCapabilitiesManifest(
        readFile(folder.filePath(QStringLiteral("capabilities.json"))), QStringLiteral("capabilities.json"), &errors);
    // The items collected from all four files go to one validateDependencies call, which runs only
    // after every group and dependency from every file has been added.
    QSet<ItemKey> fv1;
    for (const char* name : {"apps.xml", "dependencies.xml", "boards.xml", "middleware.xml"}) {
        const QString path = folder.filePath(QLatin1String(name));
        ManifestParser parser(nullptr, QUrl::fromLocalFile(path), readFile(path), &errors, 0, definitions);
        parser.parse();
        for (const auto& group : parser.groups())
            errors.appendList(maker->addGroup(group), false);
        for (const ItemDependency& pair : parser.dependencies())
            maker->addDependency(*pair.depender, *pair.dependee);
        fv1.unite(parser.fv1OnlyItems());
    }
    maker->validateDependencies(&errors, fv1);
    return maker;
}

std::shared_ptr<ManifestDbMaker> loadThroughLoader(const QDir& folder, double& ms)
{
    // The path to the generated super.xml is put in the environment before the manager and loader
    // are made, and it is set again on every run.
    qputenv("VxRemoteManifestOverride", folder.filePath(QStringLiteral("super.xml")).toUtf8());
    DownloadManager downloads(nullptr);
    QueryAPIErrorList errors;
    auto maker = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    ManifestLoader loader(nullptr, &downloads, &errors, nullptr, maker, 1, QDir(folder.filePath("lcs")));
    bool done = false;
    bool success = false;
    // The slot captures locals by reference. It is only valid while this function waits, and the
    // loader is destroyed on return.
    QObject::connect(&loader, &ManifestLoader::manifestLoadComplete, [&](bool ok) {
        done = true;
        success = ok;
    });
    QElapsedTimer timer;
    timer.start();
    // Timing starts before load, so the figure covers the whole load up to the completion signal,
    // including the event-loop turns that waitFor makes.
    if (!loader.load(nullptr))
        fail("the load did not start");
    waitFor([&] { return done; });
    // Nanoseconds become fractional milliseconds, so 12,345,678 ns gives 12.35 ms.
    ms = timer.nsecsElapsed() / 1e6;
    if (!success)
        fail("the load failed");
    return maker;
}

// Downloads of `urls` all at once, through the manager or bare.
double managerGets(const QList<QUrl>& urls)
{
    DownloadManager downloads(nullptr);
    // The count falls by one for each completed download. The wait ends when it reaches zero, and
    // any error signal exits the process instead.
    int left = urls.size();
    qint64 bytes = 0;
    QObject::connect(&downloads, &DownloadManager::downloadComplete,
                     [&](int, const QUrl&, const QUrl&, const QByteArray& data, const QVariant&) {
                         bytes += data.size();
                         --left;
                     });
    QObject::connect(&downloads, &DownloadManager::downloadError, [&] { fail("a download failed"); });
    QElapsedTimer timer;
    timer.start();
    QString reason;
    for (const QUrl& url : urls) {
        // All requests are issued before the wait, so they run at once. A negative return means
        // the manager refused the request.
        if (downloads.download(url, reason, QVariant(), ManifestLoader::kDefaultTransferTimeoutMs, nullptr) < 0)
            fail("a download was refused");
    }
    waitFor([&] { return left == 0; });
    const double ms = timer.nsecsElapsed() / 1e6;
    return bytes > 0 ? ms : ms;
}

double bareGets(const QList<QUrl>& urls)
{
    // This path uses a fresh network manager on every call, as managerGets makes a fresh
    // DownloadManager, so neither side reuses the other's state.
    QNetworkAccessManager network;
    int left = urls.size();
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QUrl& url : urls) {
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        // The body is kept whole, as a download keeps it.
        auto body = std::make_shared<QByteArray>();
        // The shared pointer keeps the buffer alive for both connections. Chunks are appended here
        // as they arrive.
        QObject::connect(reply, &QNetworkReply::readyRead, [body, reply] { *body += reply->readAll(); });
        // Whatever is still unread is appended at the end, so the full body is counted even when
        // no readyRead came last.
        QObject::connect(reply, &QNetworkReply::finished, [&left, &bytes, body, reply] {
            if (reply->error() != QNetworkReply::NoError)
                fail("a bare get failed");
            *body += reply->readAll();
            bytes += body->size();
            // The reply is freed on a later event-loop turn, after this slot has returned.
            reply->deleteLater();
            --left;
        });
    }
    waitFor([&] { return left == 0; });
    const double ms = timer.nsecsElapsed() / 1e6;
    return bytes > 0 ? ms : ms;
}

// The baseline of the writer: the same elements and texts written plainly, and
// one file write per document.
double bareWriter(const ManifestDb& db, const QDir& folder)
{
    QElapsedTimer timer;
    timer.start();
    // Each document is built whole in a memory buffer and then written to disk in one writeFile
    // call. The timer covers both steps for all six files.
    const auto document
        = [&](const QString& file, const QString& root, const std::function<void(QXmlStreamWriter&)>& body) {
              QBuffer buffer;
              buffer.open(QIODevice::WriteOnly);
              QXmlStreamWriter xml(&buffer);
              xml.setAutoFormatting(true);
              xml.writeStartDocument();
              xml.writeStartElement(root);
              xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
              body(xml);
              // writeEndDocument closes every element still open, including the root element
              // opened above.
              xml.writeEndDocument();
              writeFile(folder.filePath(file), buffer.data());
          };
    // Each group gets fixed precedence and flow_version values, its own texts, and one version
    // element per item. The two final end calls close versions and then the group.
    const auto groups = [&](QXmlStreamWriter& xml, const QString& element,
                            const QVector<std::shared_ptr<const ManifestGroup>>& list) {
        for (const auto& group : list) {
            xml.writeStartElement(element);
            xml.writeAttribute(QStringLiteral("precedence"), QStringLiteral("system"));
            xml.writeTextElement(QStringLiteral("name"), group->name());
            xml.writeTextElement(QStringLiteral("id"), group->id());
            // The URI is written in its encoded form, read as Latin-1.
            xml.writeTextElement(QStringLiteral("uri"), QString::fromLatin1(group->uri().toEncoded()));
            xml.writeTextElement(QStringLiteral("category"), group->category());
            xml.writeTextElement(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
            xml.writeStartElement(QStringLiteral("versions"));
            for (const auto& item : group->items()) {
                xml.writeStartElement(QStringLiteral("version"));
                xml.writeAttribute(QStringLiteral("flow_version"), QStringLiteral("2.0"));
                xml.writeAttribute(QStringLiteral("precedence"), QStringLiteral("system"));
                xml.writeTextElement(QStringLiteral("num"), item->versionNum());
                xml.writeTextElement(QStringLiteral("commit"), item->commit());
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }
    };
    // The groups are copied into one vector type so that the single groups lambda can take the
    // app, board and middleware lists alike.
    QVector<std::shared_ptr<const ManifestGroup>> apps, boards, libs;
    for (const auto& g : db.allAppGroups())
        apps << g;
    for (const auto& g : db.allBspGroups())
        boards << g;
    for (const auto& g : db.allLibGroups())
        libs << g;
    document(QStringLiteral("app-manifest.xml"), QStringLiteral("apps"),
             [&](QXmlStreamWriter& xml) { groups(xml, QStringLiteral("app"), apps); });
    document(QStringLiteral("board-manifest.xml"), QStringLiteral("boards"),
             [&](QXmlStreamWriter& xml) { groups(xml, QStringLiteral("board"), boards); });
    document(QStringLiteral("middleware-manifest.xml"), QStringLiteral("middleware"),
             [&](QXmlStreamWriter& xml) { groups(xml, QStringLiteral("middleware"), libs); });
    document(QStringLiteral("dependencies-manifest.xml"), QStringLiteral("dependencies"), [&](QXmlStreamWriter& xml) {
        for (const auto& group : db.allGroups()) {
            for (const auto& item : group->items()) {
                // Items without dependees are skipped, so only items with at least one dependee
                // get a depender element.
                const QVector<ItemKey> dependees = db.dependees(ItemKey(item->id(), item->commit()));
                if (dependees.isEmpty())
                    continue;
                xml.writeStartElement(QStringLiteral("depender"));
                xml.writeTextElement(QStringLiteral("id"), item->id());
                xml.writeTextElement(QStringLiteral("commit"), item->commit());
                for (const ItemKey& key : dependees) {
                    xml.writeStartElement(QStringLiteral("dependee"));
                    xml.writeTextElement(QStringLiteral("id"), key.id());
                    xml.writeTextElement(QStringLiteral("commit"), key.commit());
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        }
    });
    // The capabilities JSON and the super-manifest come from the library functions themselves.
    // Only the four XML documents are written plainly.
    writeFile(folder.filePath(QStringLiteral("capabilities-manifest.json")),
              writeCapabilitiesManifest(db.allCapabilityDefs()));
    writeFile(folder.filePath(QStringLiteral("super-manifest-fv2.xml")), ManifestWriter::superManifest());
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object provides the event loop that waitFor, the loader and the network
    // replies need.
    QCoreApplication app(argc, argv);
    // Proxy variables are cleared and no proxy is set, so both download paths reach the local test
    // server directly.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        qunsetenv(name);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The temporary folder holds every fixture and output, and it is removed when main returns.
    QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary folder");
    // No manifest.loc and no packs: only the generated set is loaded.
    qputenv("HOME", work.path().toLocal8Bit());

    std::printf("Loader: a generated set as a file: tree through DownloadManager and ManifestLoader, beside reading\n"
                "the files and building the database directly (best of %d runs)\n",
                kRuns);
    std::printf("%8s %12s %12s %8s %16s\n", "items", "direct ms", "loader ms", "ratio", "loader us/item");
    // This is the highest ratio over the three sizes. For example, if the direct build takes 10 ms
    // and the loader 30 ms, the allowance is 33 ms and the ratio is 0.91.
    double loaderGoal = 0;
    double perItem1k = 0;
    double perItem10k = 0;
    // Each loader run replaces this maker. Because 10,000 is the last size in the loop, the writer
    // section uses the database of the 10,000-item set.
    std::shared_ptr<ManifestDbMaker> large;
    for (const int n : {100, 1000, 10000}) {
        const GeneratedManifests m = generateManifests(n);
        // Each size gets its own folder, so the sets never share files.
        const QDir folder(work.filePath(QStringLiteral("set%1").arg(n)));
        QDir().mkpath(folder.path());
        writeSet(m, folder);
        const double direct = best(kRuns, [&] {
            QueryAPIErrorList errors;
            QElapsedTimer timer;
            timer.start();
            // The built maker is discarded, and each run gets a fresh error list.
            buildDirectly(folder, errors);
            return timer.nsecsElapsed() / 1e6;
        });
        const double loaded = best(kRuns, [&] {
            double ms = 0;
            large = loadThroughLoader(folder, ms);
            return ms;
        });
        // This gives microseconds per generated item. For example, 120 ms over 1,000 items is 120
        // us per item.
        const double perItem = loaded * 1000 / m.items;
        std::printf("%8d %12.2f %12.2f %8.2f %16.2f\n", m.items, direct, loaded, loaded / direct, perItem);
        // The allowance is 1.3 times the direct build plus 20 ms.
        loaderGoal = std::max(loaderGoal, loaded / (1.3 * direct + 20));
        // The figures for 1,000 and 10,000 items feed the linearity goal, which compares their
        // per-item costs.
        if (n == 1000)
            perItem1k = perItem;
        if (n == 10000)
            perItem10k = perItem;
    }

    std::printf("\nDownloads from the test server, all requests at once (best of %d runs)\n", kRuns);
    const QDir files(work.filePath(QStringLiteral("files")));
    QDir().mkpath(files.path());
    for (int i = 0; i < kSmallFiles; ++i)
        writeFile(files.filePath(QStringLiteral("f%1.xml").arg(i)), QByteArray(200, 'a' + i % 26));
    HttpFakeServer server(files.path());
    // The scenario for /big carries kBigBytes as its size. The small files are served from the
    // folder given to the server.
    server.setScenario({{"/big", QJsonArray {QJsonObject {{"size", kBigBytes}}}}});
    // If the server does not start, its error text becomes the failure message.
    if (!server.start())
        fail(qPrintable(server.errorText()));
    QList<QUrl> small;
    for (int i = 0; i < kSmallFiles; ++i)
        small << server.url(QStringLiteral("/f%1.xml").arg(i));
    const QList<QUrl> big {server.url(QStringLiteral("/big"))};
    bareGets(small); // warm-up: connections and the server's caches
    // Alternating, so that a busy moment of the machine hits both sides alike.
    double smallBare = 1e300, smallManager = 1e300, bigBare = 1e300, bigManager = 1e300;
    // Each run measures all four cases, and each case keeps its own best time.
    for (int run = 0; run < kRuns; ++run) {
        smallBare = std::min(smallBare, bareGets(small));
        smallManager = std::min(smallManager, managerGets(small));
        bigBare = std::min(bigBare, bareGets(big));
        bigManager = std::min(bigManager, managerGets(big));
    }
    std::printf("%-22s %12s %12s %8s\n", "", "bare ms", "manager ms", "ratio");
    std::printf("%-22s %12.2f %12.2f %8.2f\n", "1,000 files of 200 B", smallBare, smallManager,
                smallManager / smallBare);
    std::printf("%-22s %12.2f %12.2f %8.2f\n", "one body of 50 MB", bigBare, bigManager, bigManager / bigBare);

    std::printf("\nWriter: the 10,000-item database, beside a bare QXmlStreamWriter pass (best of %d runs)\n", kRuns);
    const QDir out(work.filePath(QStringLiteral("out")));
    const QDir bareOut(work.filePath(QStringLiteral("bare")));
    QDir().mkpath(out.path());
    QDir().mkpath(bareOut.path());
    // Both minima start high, so the first run sets them.
    double bare = 1e300, written = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        // The bare pass writes into its own folder, so the writer's files in `out` are never
        // touched by it.
        bare = std::min(bare, bareWriter(*large, bareOut));
        QueryAPIErrorList errors;
        QElapsedTimer timer;
        timer.start();
        // The writer gets the 10,000-item maker and an empty second argument. Any error it reports
        // ends the benchmark.
        ManifestWriter().write(large, {}, out, &errors);
        if (!errors.isEmpty())
            fail("the writer failed");
        written = std::min(written, timer.nsecsElapsed() / 1e6);
    }
    // Only the in-memory documents are built here, with no file writes. Their sizes are summed.
    const double documents = best(kRuns, [&] {
        QElapsedTimer timer;
        timer.start();
        qint64 size = ManifestWriter::appManifest(*large).size() + ManifestWriter::boardManifest(*large).size()
            + ManifestWriter::middlewareManifest(*large).size() + ManifestWriter::dependenciesManifest(*large).size()
            + ManifestWriter::capabilitiesManifest(*large, {}).size();
        const double ms = timer.nsecsElapsed() / 1e6;
        return size > 0 ? ms : ms;
    });
    // The same six files through the atomic writer alone (write aside, flush,
    // sync, rename), and as plain writes.
    const QList<QByteArray> texts {ManifestWriter::appManifest(*large),
                                   ManifestWriter::boardManifest(*large),
                                   ManifestWriter::middlewareManifest(*large),
                                   ManifestWriter::dependenciesManifest(*large),
                                   ManifestWriter::capabilitiesManifest(*large, {}),
                                   ManifestWriter::superManifest()};
    // The same six texts go to files named atomic0 to atomic5 and plain0 to plain5. Each run
    // overwrites only its own earlier files, so the two kinds never replace each other.
    double atomic = 1e300, plain = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < texts.size(); ++i) {
            QString reason;
            if (!writeFileAtomically(out.filePath(QStringLiteral("atomic%1").arg(i)), texts.at(i), &reason))
                fail("an atomic write failed");
        }
        atomic = std::min(atomic, timer.nsecsElapsed() / 1e6);
        // The timer is reset, so the plain figure excludes the atomic writes.
        timer.restart();
        for (int i = 0; i < texts.size(); ++i)
            writeFile(out.filePath(QStringLiteral("plain%1").arg(i)), texts.at(i));
        plain = std::min(plain, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%12s %12s %8s %14s %14s %14s\n", "bare ms", "writer ms", "ratio", "documents ms", "atomic ms",
                "plain ms");
    std::printf("%12.2f %12.2f %8.2f %14.2f %14.2f %14.2f\n", bare, written, written / bare, documents, atomic, plain);

    std::printf("\n");
    // The goals compare the figures measured above with fixed limits: a ratio of 1.0 to the loader
    // allowance, 1.3 for per-item growth from 1,000 to 10,000 items, 1.5 for both download cases,
    // and 2.0 for the writer.
    goal("loader_within_1.3x_plus_20ms", loaderGoal, 1.0);
    goal("loader_linear_10000_vs_1000", perItem10k / perItem1k, 1.3);
    goal("downloads_1000_small_vs_bare", smallManager / smallBare, 1.5);
    goal("download_50MB_vs_bare", bigManager / bigBare, 1.5);
    goal("writer_10000_vs_bare", written / bare, 2.0);
    // The exit status is 0 even when a goal is missed. Only fail ends the process with 1.
    return 0;
}
