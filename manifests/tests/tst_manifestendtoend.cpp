// Three manifest sets (system, local, pack, in the order their downloads
// complete) read with their capability definitions and fed to the database
// maker as the loader does: groups, dependencies, then the dependency check
// with the readers' flow-version-1 keys. The dump is compared with a golden
// file; the sets cover every conflict class and dependency warning.

#include "manifests/capabilitiesmanifest.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestparser.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/goldenfile.h"
#include "testsupport/environment/manifestdump.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

class TestManifestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void threeSets();
};

void TestManifestEndToEnd::threeSets()
{
    // One document to read: its set folder, manifest file, capabilities file (empty for dependency
    // manifests) and the precedence passed to the parser.
    struct Document
    {
        const char* set;
        const char* file;
        const char* capabilities;
        int precedence;
    };
    // Documents are fed in download order (system, local, pack), while their precedence values are
    // 0, 2 and 1 respectively, so listing order and precedence disagree and both show up in the
    // conflicts.
    const Document documents[] = {
        {"system", "board-manifest.xml", "capabilities-manifest.json", 0},
        {"system", "app-manifest.xml", "capabilities-manifest.json", 0},
        {"system", "middleware-manifest.xml", "capabilities-manifest.json", 0},
        {"system", "dependencies-manifest.xml", "", 0},
        {"local", "board-manifest.xml", "capabilities-manifest.json", 2},
        {"local", "app-manifest.xml", "capabilities-manifest.json", 2},
        {"local", "middleware-manifest.xml", "capabilities-manifest.json", 2},
        {"local", "middleware-extra.xml", "capabilities-extra.json", 2},
        {"local", "dependencies-manifest.xml", "", 2},
        {"pack", "board-manifest.xml", "capabilities-manifest.json", 1},
        {"pack", "app-manifest.xml", "capabilities-manifest.json", 1},
        {"pack", "middleware-manifest.xml", "capabilities-manifest.json", 1},
        {"pack", "dependencies-manifest.xml", "", 1},
    };

    const QDir sets(QStringLiteral(SENTREL_TEST_DATA_DIR "/sets"));
    ManifestDbMaker maker(Version(QStringLiteral("3.1")));
    // The spy records every verboseOutput emission from the maker; each one carries an int and a
    // text that are appended to the dump below.
    QSignalSpy relayed(&maker, &ManifestDb::verboseOutput);
    QueryAPIErrorList errors;
    QSet<ItemKey> fv1OnlyKeys;
    for (const Document& document : documents) {
        const QDir set(sets.filePath(QLatin1String(document.set)));
        const QString url = QStringLiteral("file:///sets/%1/%2").arg(document.set, document.file);
        QVector<CapabilityDef> definitions;
        // An empty capabilities name skips the read, so dependency manifests are parsed with no
        // definitions; a capabilities file that yields nothing fails the case.
        if (*document.capabilities) {
            definitions = readCapabilitiesManifest(readFileBytes(set.filePath(QLatin1String(document.capabilities))),
                                                   QString::fromLatin1(document.capabilities), &errors);
            QVERIFY(!definitions.isEmpty());
        }
        ManifestParser parser(nullptr, QUrl(url), readFileBytes(set.filePath(QLatin1String(document.file))), &errors,
                              document.precedence, definitions);
        parser.parse();
        // The errors returned by addGroup are merged into the shared list; each document's
        // dependencies are added after its groups, and validation runs once after every document.
        for (const auto& group : parser.groups())
            errors.appendList(maker.addGroup(group), false);
        for (const ItemDependency& pair : parser.dependencies())
            maker.addDependency(*pair.depender, *pair.dependee);
        // Keys are gathered across all documents, so validateDependencies sees the whole set of
        // flow-version-1 keys at once.
        fv1OnlyKeys.unite(parser.fv1OnlyItems());
    }
    maker.validateDependencies(&errors, fv1OnlyKeys);

    QString dump = dumpDatabase(maker, errors);
    // The keep-first conflicts reach the database's listeners through the relay.
    for (const QList<QVariant>& notice : qAsConst(relayed))
        dump += QStringLiteral("relayed %1 %2\n").arg(notice.at(0).toInt()).arg(notice.at(1).toString());
    // The golden file also holds the relayed lines, so any change in order or wording makes the
    // comparison fail.
    QVERIFY(matchesGolden(sets.filePath(QStringLiteral("expected-dump.txt")), dump));

    // Lookups on the result.
    QCOMPARE(maker.latestDeviceDbItem(), nullptr);
    QCOMPARE(maker.groupByRepoName(QStringLiteral("shared-repo"))->id(), QStringLiteral("repo-local"));
    QCOMPARE(maker.findGroupByUri(QUrl(QStringLiteral("https://git.example.invalid/apps/examples")))->id(),
             QStringLiteral("app-blink"));
}

QTEST_GUILESS_MAIN(TestManifestEndToEnd)
#include "tst_manifestendtoend.moc"
