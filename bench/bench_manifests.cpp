// Builds the content database from generated manifests (boards, libraries and
// applications with 10 versions each, dependencies for a fifth of them) and
// prints each figure beside a bare QXmlStreamReader pass over the same bytes
// in the same run; then the lookups of the database at 10,000 groups beside
// bare QHash lookups of the same keys (and, for information, beside the same
// lookups at 1,000 groups), the cost of one invalid capability token per
// group, and the cost per warning of one manifest with up to 40,000 distinct
// invalid tokens. Times are CPU time of the benchmark thread.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestparser.h"
#include "testsupport/environment/manifestgenerator.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

constexpr int kRuns = 5;

// CPU time of this thread: on a machine shared with other jobs, wall time
// mostly measures the scheduler, and a 130 ms run is preempted far more
// often than a 7 ms one, which would weigh on the larger sizes alone.
class CpuTimer
{
public:
    CpuTimer() { restart(); }
    void restart() { m_start = now(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_start = 0;
};

QVector<QByteArray> documents(const GeneratedManifests& m)
{
    return {m.boards, m.middleware, m.apps, m.dependencies};
}

double streamPass(const GeneratedManifests& m)
{
    CpuTimer timer;
    qint64 tokens = 0;
    for (const QByteArray& bytes : documents(m)) {
        QXmlStreamReader reader(bytes);
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return tokens > 0 ? ms : ms;
}

// Reads every document at `precedence` into `maker`.
void load(ManifestDbMaker& maker, const GeneratedManifests& m, int precedence, QueryAPIErrorList& errors,
          QSet<ItemKey>& fv1)
{
    const QVector<CapabilityDef> definitions
        = readCapabilitiesManifest(m.capabilities, QStringLiteral("capabilities-manifest.json"), &errors);
    const QUrl url(QStringLiteral("https://example.invalid/manifest.xml"));
    for (const QByteArray& bytes : documents(m)) {
        ManifestParser parser(nullptr, url, bytes, &errors, precedence, definitions);
        parser.parse();
        for (const auto& group : parser.groups())
            errors.appendList(maker.addGroup(group), false);
        for (const ItemDependency& pair : parser.dependencies())
            maker.addDependency(*pair.depender, *pair.dependee);
        fv1.unite(parser.fv1OnlyItems());
    }
}

struct BuildFigures
{
    double stream = 1e300;
    double build = 1e300;
    double merge = 1e300;
    int errors = 0;
};

BuildFigures measureBuild(const GeneratedManifests& m)
{
    BuildFigures best;
    for (int run = 0; run < kRuns; ++run) {
        best.stream = std::min(best.stream, streamPass(m));

        CpuTimer timer;
        ManifestDbMaker maker(Version(QStringLiteral("3.1")));
        QueryAPIErrorList errors;
        QSet<ItemKey> fv1;
        load(maker, m, 0, errors, fv1);
        maker.validateDependencies(&errors, fv1);
        best.build = std::min(best.build, timer.nsecsElapsed() / 1e6);
        best.errors = errors.size();

        // The same documents again at precedence 2: every group merges.
        timer.restart();
        load(maker, m, 2, errors, fv1);
        best.merge = std::min(best.merge, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

template <typename Call> double perCallUs(int calls, Call call)
{
    CpuTimer timer;
    for (int i = 0; i < calls; ++i)
        call(i);
    return timer.nsecsElapsed() / 1e3 / calls;
}

struct QueryFigures
{
    double findGroup = 0;
    double item = 0;
    double findGroupByUri = 0;
    double groupByRepoName = 0;
    double group = 0;
};

// The keys one query loop cycles through.
struct QueryKeys
{
    QVector<QString> ids;
    QVector<ItemKey> keys;
    QVector<QUrl> uris;
    QVector<QString> names;
};

// A loaded database and the keys of its queries.
struct QueryDb
{
    explicit QueryDb(int groups)
        : maker(Version(QStringLiteral("3.1")))
    {
        const GeneratedManifests m = generateManifests(groups * 10);
        QueryAPIErrorList errors;
        QSet<ItemKey> fv1;
        load(maker, m, 0, errors, fv1);
        maker.validateDependencies(&errors, fv1);
        const auto all = maker.allGroups();
        // The same number of keys at every size, spread evenly over the IDs:
        // each call then does the same work, and the figure shows how a lookup
        // grows with the database, not how a 10x larger set of queried keys
        // falls out of the processor caches.
        for (int k = 0; k < kSampleKeys; ++k)
            add(sample, *all.at(static_cast<int>(static_cast<qint64>(k) * all.size() / kSampleKeys)));
        for (const auto& group : all)
            add(every, *group);
    }

    // Deep copies: a caller's key is its own text, not the database's, so
    // that reading it costs the same at both sizes.
    static QString own(const QString& text) { return QString(text.constData(), text.size()); }

    static void add(QueryKeys& keys, const ManifestGroup& group)
    {
        const ItemKey key = group.itemStorage().first()->key();
        keys.ids.append(own(group.id()));
        keys.keys.append(ItemKey(own(key.id()), own(key.commit())));
        keys.uris.append(QUrl(group.uri().toString().replace(QLatin1String(".git"), QLatin1String(".GIT/"))));
        keys.names.append(own(group.repoName()));
    }

    static constexpr int kSampleKeys = 1000;
    ManifestDbMaker maker;
    QueryKeys sample;
    QueryKeys every;
};

QueryFigures measureQueries(const ManifestDbMaker& maker, const QueryKeys& k)
{
    const int n = k.ids.size();
    const int calls = 100000;
    QueryFigures f;
    volatile bool sink = false;
    // A stride prime to n visits every key equally often, in no ID order.
    const auto at = [n](int i) { return static_cast<int>((static_cast<qint64>(i) * 7919) % n); };
    f.findGroup = perCallUs(calls, [&](int i) { sink = sink ^ (maker.findGroup(k.ids[at(i)]) != nullptr); });
    f.item = perCallUs(calls, [&](int i) { sink = sink ^ (maker.item(k.keys[at(i)]) != nullptr); });
    f.findGroupByUri = perCallUs(calls, [&](int i) { sink = sink ^ (maker.findGroupByUri(k.uris[at(i)]) != nullptr); });
    f.groupByRepoName
        = perCallUs(calls / 10, [&](int i) { sink = sink ^ (maker.groupByRepoName(k.names[at(i)]) != nullptr); });
    f.group = perCallUs(calls / 10, [&](int i) { sink = sink ^ (maker.group(k.ids[at(i)]) != nullptr); });
    return f;
}

// Bare QHash lookups of the same keys, in hashes as large as the database.
struct BareHashes
{
    explicit BareHashes(const QueryDb& db)
    {
        for (const auto& group : db.maker.allGroups()) {
            const auto stored = std::const_pointer_cast<ManifestGroup>(group);
            QueryKeys keys;
            QueryDb::add(keys, *group);
            ids.insert(keys.ids.first(), stored);
            items.insert(keys.keys.first(), stored->itemStorage().first());
            uris.insert(keys.uris.first(), stored);
            names.insert(keys.names.first(), stored);
        }
    }

    QHash<QString, std::shared_ptr<ManifestGroup>> ids;
    QHash<ItemKey, ManifestItemPtr> items;
    QHash<QUrl, std::shared_ptr<ManifestGroup>> uris;
    QHash<QString, std::shared_ptr<ManifestGroup>> names;
};

QueryFigures measureBare(const BareHashes& bare, const QueryKeys& k)
{
    const int n = k.ids.size();
    const int calls = 100000;
    QueryFigures f;
    volatile bool sink = false;
    const auto at = [n](int i) { return static_cast<int>((static_cast<qint64>(i) * 7919) % n); };
    f.findGroup = perCallUs(calls, [&](int i) { sink = sink ^ (bare.ids.value(k.ids[at(i)]) != nullptr); });
    f.item = perCallUs(calls, [&](int i) { sink = sink ^ (bare.items.value(k.keys[at(i)]) != nullptr); });
    f.findGroupByUri = perCallUs(calls, [&](int i) { sink = sink ^ (bare.uris.value(k.uris[at(i)]) != nullptr); });
    f.groupByRepoName = perCallUs(calls, [&](int i) { sink = sink ^ (bare.names.value(k.names[at(i)]) != nullptr); });
    f.group = f.findGroup;
    return f;
}

// One application manifest whose group requires `count` distinct invalid
// capability tokens: one WARNING each.
QByteArray badTokenManifest(int count)
{
    QByteArray tokens;
    for (int i = 0; i < count; ++i)
        tokens += "9bad" + QByteArray::number(i) + ' ';
    return "<apps version=\"2.0\">\n<app req_capabilities_v2=\"" + tokens
        + "\"><name>A</name><id>a</id><uri>https://h.invalid/a</uri><versions><version "
          "flow_version=\"2.0\"><num>1</num><commit>main</commit></version></versions></app>\n</apps>\n";
}

// Best CPU time per warning of reading that manifest, over kRuns runs.
double usPerBadToken(const QByteArray& bytes, int count)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        CpuTimer timer;
        QueryAPIErrorList errors;
        ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/tokens.xml")), bytes, &errors, 0,
                              {});
        parser.parse();
        const double us = timer.nsecsElapsed() / 1e3 / std::max(1, errors.size());
        if (errors.size() != count)
            std::fprintf(stderr, "unexpected: %d warnings for %d tokens\n", errors.size(), count);
        best = std::min(best, us);
    }
    return best;
}

// The median of each figure over the rounds.
QueryFigures medianOf(QVector<QueryFigures> rounds)
{
    const auto median = [&rounds](double QueryFigures::*field) {
        QVector<double> values;
        for (const QueryFigures& f : rounds)
            values.append(f.*field);
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    QueryFigures m;
    for (double QueryFigures::*field : {&QueryFigures::findGroup, &QueryFigures::item, &QueryFigures::findGroupByUri,
                                        &QueryFigures::groupByRepoName, &QueryFigures::group})
        m.*field = median(field);
    return m;
}

void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    std::printf("Building the database: every document through the reader, addGroup/addDependency, "
                "validateDependencies (best of %d runs, thread CPU time)\n",
                kRuns);
    std::printf("%8s %12s %12s %8s %14s %14s %14s\n", "items", "stream ms", "build ms", "ratio", "build us/item",
                "merge ms", "merge us/item");
    double ratio10k = 0;
    double perItem1k = 0, perItem10k = 0, merge1k = 0, merge10k = 0;
    for (const int n : {100, 1000, 10000}) {
        const GeneratedManifests m = generateManifests(n);
        const BuildFigures f = measureBuild(m);
        const double perItem = f.build * 1000 / m.items;
        const double mergePerItem = f.merge * 1000 / m.items;
        std::printf("%8d %12.2f %12.2f %8.2f %14.2f %14.2f %14.2f\n", m.items, f.stream, f.build, f.build / f.stream,
                    perItem, f.merge, mergePerItem);
        if (n == 1000) {
            perItem1k = perItem;
            merge1k = mergePerItem;
        }
        if (n == 10000) {
            ratio10k = f.build / f.stream;
            perItem10k = perItem;
            merge10k = mergePerItem;
        }
    }

    // Both databases stay loaded and the sizes take turns, so that a busy
    // machine weighs on both alike; medians of the rounds.
    constexpr int kRounds = 7;
    const QueryDb db1(1000);
    const QueryDb db10(10000);
    const BareHashes bare10(db10);
    QVector<QueryFigures> rounds1, rounds10, every1, every10, bareRounds;
    for (int round = 0; round < kRounds; ++round) {
        rounds1.append(measureQueries(db1.maker, db1.sample));
        rounds10.append(measureQueries(db10.maker, db10.sample));
        bareRounds.append(measureBare(bare10, db10.sample));
        every10.append(measureQueries(db10.maker, db10.every));
        every1.append(measureQueries(db1.maker, db1.every));
    }
    const QueryFigures q1 = medianOf(rounds1);
    const QueryFigures q10 = medianOf(rounds10);
    const QueryFigures b10 = medianOf(bareRounds);
    const QueryFigures e1 = medianOf(every1);
    const QueryFigures e10 = medianOf(every10);

    std::printf("\nQueries: mean time per call, the same %d keys at both sizes (median of %d rounds)\n",
                QueryDb::kSampleKeys, kRounds);
    std::printf("%8s %12s %12s %16s %17s %12s\n", "groups", "findGroup us", "item us", "findGroupByUri us",
                "groupByRepoName us", "group us");
    for (const auto& [groups, q] : {std::make_pair(1000, q1), std::make_pair(10000, q10)})
        std::printf("%8d %12.3f %12.3f %16.3f %17.3f %12.3f\n", groups, q.findGroup, q.item, q.findGroupByUri,
                    q.groupByRepoName, q.group);
    std::printf("%8s %12.3f %12.3f %16.3f %17.3f\n", "bare", b10.findGroup, b10.item, b10.findGroupByUri,
                b10.groupByRepoName);
    std::printf("(bare: a QHash of the 10,000 groups by the same key, the same keys looked up)\n");
    std::printf("Informational, 10,000 vs 1,000 groups: findGroup x%.2f, item x%.2f, findGroupByUri x%.2f, "
                "groupByRepoName x%.2f\n",
                q10.findGroup / q1.findGroup, q10.item / q1.item, q10.findGroupByUri / q1.findGroupByUri,
                q10.groupByRepoName / q1.groupByRepoName);
    std::printf("Informational: every key of the database (10x the keys at 10,000: the growth is cache misses)\n");
    for (const auto& [groups, q] : {std::make_pair(1000, e1), std::make_pair(10000, e10)})
        std::printf("%8d %12.3f %12.3f %16.3f %17.3f %12.3f\n", groups, q.findGroup, q.item, q.findGroupByUri,
                    q.groupByRepoName, q.group);
    std::printf("(group(id) makes a compatible copy: it grows with that group's versions, here always 10)\n");

    std::printf("\nInformational: one invalid capability token per group (one WARNING each in the error list)\n");
    double overhead[2] = {0, 0};
    int index = 0;
    for (const int n : {1000, 10000}) {
        const BuildFigures clean = measureBuild(generateManifests(n));
        const BuildFigures tokens = measureBuild(generateManifests(n, true));
        const int warnings = tokens.errors - clean.errors;
        overhead[index] = (tokens.build - clean.build) * 1000 / std::max(1, warnings);
        std::printf("%8d items: build %9.2f ms clean, %9.2f ms with tokens, %6d warnings, %8.2f us per warning\n", n,
                    clean.build, tokens.build, warnings, overhead[index]);
        ++index;
    }
    std::printf("the duplicate test of the error list %s with its length (per-warning cost x%.1f for 10x the "
                "warnings)\n",
                overhead[1] > 3 * std::max(overhead[0], 0.01) ? "grows" : "does not grow noticeably",
                overhead[1] / std::max(overhead[0], 0.01));

    std::printf("\nOne manifest of distinct invalid capability tokens (one WARNING each; best of %d runs)\n", kRuns);
    double perToken1k = 0;
    double perToken40k = 0;
    for (const int n : {1000, 10000, 40000}) {
        const QByteArray bytes = badTokenManifest(n);
        const double us = usPerBadToken(bytes, n);
        std::printf("%8d tokens (%7d bytes): %8.3f us per warning\n", n, bytes.size(), us);
        if (n == 1000)
            perToken1k = us;
        if (n == 40000)
            perToken40k = us;
    }

    std::printf("\n");
    goal("build_vs_stream_pass", ratio10k, 3.0);
    goal("build_linear_10000_vs_1000", perItem10k / perItem1k, 1.3);
    goal("merge_linear_10000_vs_1000", merge10k / merge1k, 1.3);
    goal("findGroup_vs_bare_hash", q10.findGroup / b10.findGroup, 2.0);
    goal("item_vs_bare_hash", q10.item / b10.item, 2.0);
    goal("findGroupByUri_vs_bare_hash", q10.findGroupByUri / b10.findGroupByUri, 2.0);
    goal("groupByRepoName_vs_bare_hash", q10.groupByRepoName / b10.groupByRepoName, 2.0);
    goal("bad_token_warning_40000_vs_1000", perToken40k / perToken1k, 1.3);
    return 0;
}
