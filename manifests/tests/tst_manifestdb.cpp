// Queries of the manifest database: tools-version filtering, lookups by ID,
// URI and repository name, the device database item, capability definitions
// and dependees; the index-backed lookups against plain walks.

#include "environment/installation/nametexts.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/groupbuilder.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Maps an empty text to a default-constructed Version instead of parsing it; the last toolsBounds
// row uses this for tools with no version at all.
Version tools(const QString& text)
{
    return text.isEmpty() ? Version() : Version(text);
}

} // namespace

// Each case builds its own ManifestDbMaker for one tools version and fills it with groups made by
// buildGroup from key and value fields.
class TestManifestDb : public QObject
{
    Q_OBJECT

private slots:
    void toolsBounds_data();
    void toolsBounds();
    void uriMatching_data();
    void uriMatching();
    void firstCompatibleByRepoNameAndUri();
    void latestDeviceDbItem();
    void capabilityDefsAndDependees();
    void predicates();
    void indexesEqualWalks();
};

void TestManifestDb::toolsBounds_data()
{
    QTest::addColumn<QString>("toolsVersion");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<bool>("compatible");

    QTest::newRow("inclusive bounds") << "3.1"
                                      << "3.1"
                                      << "3.1" << true;
    QTest::newRow("below minimum") << "3.1"
                                   << "3.2"
                                   << "" << false;
    QTest::newRow("0.0 unbounded") << "9.9"
                                   << "0.0"
                                   << "0.0" << true;
    QTest::newRow("patch below minimum") << "3.0.9"
                                         << "3.1"
                                         << "" << false;
    QTest::newRow("four parts at maximum") << "3.2.0.0"
                                           << ""
                                           << "3.2" << true;
    QTest::newRow("above maximum") << "3.2.1"
                                   << ""
                                   << "3.2" << false;
    QTest::newRow("tools without major part") << ""
                                              << ""
                                              << "" << false;
}

void TestManifestDb::toolsBounds()
{
    QFETCH(QString, toolsVersion);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(bool, compatible);

    // findGroup, allGroups and item see the group whatever its bounds; group, libGroup, groups and
    // groupByRepoName return it only when the tools version is within the bounds.
    ManifestDbMaker db(tools(toolsVersion));
    db.addGroup(buildGroup(fields({{"id", "a"}, {"min", min}, {"max", max}})));
    QVERIFY(db.findGroup("a"));
    QCOMPARE(db.allGroups().size(), 1);
    QCOMPARE(db.group("a") != nullptr, compatible);
    QCOMPARE(db.libGroup("a") != nullptr, compatible);
    QCOMPARE(db.groups().size(), compatible ? 1 : 0);
    QCOMPARE(db.groupByRepoName("a") != nullptr, compatible);
    // The group's default item has the commit release-v1.0.0, and lookup by key finds it even when
    // the group is out of bounds.
    QVERIFY(db.item(ItemKey("a", "release-v1.0.0")));
}

// The stored URI ends in .git. Database lookups accept the query with that suffix or without it,
// and also with .GIT and a trailing slash; a trailing slash alone after repo does not match, and
// neither does a different path.
void TestManifestDb::uriMatching_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    QTest::newRow("same") << "https://git.example.invalid/r/repo" << true;
    QTest::newRow(".git") << "https://git.example.invalid/r/repo.git" << true;
    QTest::newRow(".GIT/") << "https://git.example.invalid/r/repo.GIT/" << true;
    QTest::newRow("trailing / only") << "https://git.example.invalid/r/repo/" << false;
    QTest::newRow("other") << "https://git.example.invalid/r/rep" << false;
}

void TestManifestDb::uriMatching()
{
    QFETCH(QString, query);
    QFETCH(bool, found);

    ManifestDbMaker db(tools("3.1"));
    db.addGroup(buildGroup(fields({{"id", "b"}, {"uri", "https://git.example.invalid/r/repo.git"}})));
    QCOMPARE(db.findGroupByUri(QUrl(query)) != nullptr, found);
    QCOMPARE(db.libGroupByUri(QUrl(query)) != nullptr, found);
    // Group b is found by libGroupByUri, so it is a library group, and the BSP lookup never
    // returns it.
    QVERIFY(!db.bspGroupByUri(QUrl(query)));
    // The group's own test only cuts a ".git" as written.
    const QByteArray tag = QTest::currentDataTag();
    // For the .GIT/ row this group-level test is false, while the database lookups above return
    // the group.
    QCOMPARE(db.findGroup("b")->matchesUri(QUrl(query)), tag == "same" || tag == ".git");
}

void TestManifestDb::firstCompatibleByRepoNameAndUri()
{
    // Two applications may share a repository; the smaller ID has no compatible item.
    ManifestDbMaker db(tools("3.1"));
    const QString uri = QStringLiteral("https://git.example.invalid/r/shared.git");
    db.addGroup(buildGroup(fields({{"kind", "app"}, {"id", "a"}, {"uri", uri}, {"min", "4.0"}})));
    db.addGroup(buildGroup(fields({{"kind", "app"}, {"id", "b"}, {"uri", uri}})));
    // groupByRepoName passes over a, whose 4.0 minimum excludes it at tools 3.1, and returns b;
    // findGroupByUri ignores bounds and returns a, which shares the URI; groupByUri returns null
    // here even though b has the same URI and is within its bounds.
    QCOMPARE(db.groupByRepoName("shared")->id(), QStringLiteral("b"));
    QCOMPARE(db.findGroupByUri(QUrl(uri))->id(), QStringLiteral("a"));
    QVERIFY(!db.groupByUri(QUrl(uri)));
    QVERIFY(!db.groupByRepoName("unknown"));

    // A URI replaced in place is found under its new value.
    for (const auto& group : db.mutableGroups()) {
        if (group->id() == QLatin1String("a"))
            group->setUri(QUrl("file:///packs/p1/shared"));
    }
    QCOMPARE(db.findGroupByUri(QUrl("file:///packs/p1/shared.git"))->id(), QStringLiteral("a"));
    QCOMPARE(db.findGroupByUri(QUrl(uri))->id(), QStringLiteral("b"));

    // A stored group from a query, changed after the lookups built their
    // indexes, is found under its new URI and repository name only, and
    // leaves no trace under the old ones once removed.
    db.findGroup("b")->setUri(QUrl("https://git.example.invalid/r/moved.git"));
    // Both lookups must follow the URI that setUri gave b, even though earlier queries already
    // indexed the old one.
    const auto byUri = db.findGroupByUri(QUrl("https://git.example.invalid/r/moved"));
    QVERIFY(byUri && byUri->id() == QLatin1String("b"));
    const auto byName = db.groupByRepoName("moved");
    QVERIFY(byName && byName->id() == QLatin1String("b"));
    QVERIFY(!db.findGroupByUri(QUrl(uri)));
    QVERIFY(!db.groupByRepoName("shared"));
    // Removing b must also drop it from the URI and repository-name lookups, leaving nothing under
    // moved.
    db.removeGroup(db.findGroup("b"));
    QVERIFY(!db.findGroupByUri(QUrl("https://git.example.invalid/r/moved")));
    QVERIFY(!db.groupByRepoName("moved"));
}

void TestManifestDb::latestDeviceDbItem()
{
    ManifestDbMaker db(tools("3.1"));
    db.addGroup(buildGroup(
        fields({{"id", "dd-a"}, {"type", 1}, {"commits", QStringList {"release-v1.0.0", "release-v2.0.0"}}})));
    db.addGroup(buildGroup(fields({{"id", "dd-b"}, {"type", 1}, {"commits", QStringList {"latest-v1.X"}}})));
    db.addGroup(buildGroup(fields({{"id", "plain"}, {"commits", QStringList {"latest-v1.X"}}})));
    // Neither dd-a, with only release commits, nor dd-b, with latest-v1.X, gives a latest device
    // database item; libGroupsOfType counts dd-a and dd-b as type 1 and plain as type 0.
    QVERIFY(!db.latestDeviceDbItem());
    QCOMPARE(db.libGroupsOfType(1).size(), 2);
    QCOMPARE(db.libGroupsOfType(0).size(), 1);

    ManifestDbMaker second(tools("3.1"));
    second.addGroup(
        buildGroup(fields({{"id", "dd"},
                           {"type", 1},
                           {"commits", QStringList {"release-v3.0.0", "main", "latest-v2.X", "release-v1..2"}}})));
    // With the single type-1 group dd, latest-v2.X is picked from among release-v3.0.0, main, and
    // the malformed release-v1..2.
    QCOMPARE(second.latestDeviceDbItem()->commit(), QStringLiteral("latest-v2.X"));
    // A malformed release text is read as text only, never thrown.
    QCOMPARE(second.findLibGroup("dd")->libItems().last()->commit(), QStringLiteral("main"));
}

// When two compatible groups define the same capability, only one definition is kept: a's value
// beats b's although b was added first, and the text after '=' ends up in the name field. c's i2c
// is missing from capabilityDefs because its 9.0 minimum is not met, yet allCapabilityDefs still
// counts three: uart, spi and i2c.
void TestManifestDb::capabilityDefsAndDependees()
{
    ManifestDbMaker db(tools("3.1"));
    db.addGroup(buildGroup(fields({{"id", "b"}, {"defs", QStringList {"uart=From b", "spi=SPI"}}})));
    db.addGroup(buildGroup(fields({{"id", "a"}, {"defs", QStringList {"uart=From a"}}})));
    db.addGroup(buildGroup(fields({{"id", "c"}, {"min", "9.0"}, {"defs", QStringList {"i2c=I2C"}}})));
    QStringList names;
    for (const CapabilityDef& definition : db.capabilityDefs())
        names.append(definition.name);
    QCOMPARE(names, (QStringList {"From a", "SPI"}));
    QCOMPARE(db.allCapabilityDefs().size(), 3);

    // Dependees are empty for an unknown key and for a null pointer; after addDependency(a/x,
    // b/y), asking with a/x yields b/y, so the first argument is the one whose dependees are
    // listed.
    QVERIFY(db.dependees(ItemKey("a", "x")).isEmpty());
    QVERIFY(db.dependees(std::shared_ptr<const ItemKey>()).isEmpty());
    db.addDependency(ItemKey("a", "x"), ItemKey("b", "y"));
    QCOMPARE(db.dependees(std::make_shared<const ItemKey>("a", "x")), (QVector<ItemKey> {ItemKey("b", "y")}));
}

void TestManifestDb::predicates()
{
    ManifestDbMaker db(tools("3.1"));
    db.addGroup(buildGroup(fields({{"id", "a"}, {"commits", QStringList {"release-v1.0.0", "release-v2.0.0"}}})));
    db.addGroup(buildGroup(fields({{"kind", "bsp"}, {"id", "b"}})));
    const ItemPredicate v2 = [](const ManifestItemPtr& item) { return item->commit() == "release-v2.0.0"; };
    // groups(predicate) keeps only the items the predicate accepts; the stored group a still holds
    // both of its items, so the filtering does not change the database.
    const auto groups = db.groups(v2);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first()->itemStorage().size(), 1);
    QCOMPARE(db.findGroup("a")->itemStorage().size(), 2);
    // b has no item with the v2 commit, so the filtered BSP lookup is empty while the unfiltered
    // one finds b.
    QCOMPARE(db.bspGroups(v2).size(), 0);
    QCOMPARE(db.bspGroups().size(), 1);
    // Only a is a library group; the bsp-kind group b is not counted.
    QCOMPARE(db.allLibGroups().size(), 1);
    QVERIFY(db.findGroup("a")->accepts(v2));
    QVERIFY(!db.findGroup("b")->accepts(v2));
}

void TestManifestDb::indexesEqualWalks()
{
    // The fixed seed makes the random database the same on every run, so a mismatch between an
    // index and its walk can be reproduced.
    QRandomGenerator random(15);
    ManifestDbMaker db(tools("3.1"));
    QStringList uris;
    // 60 URIs over 7 orgs and 23 repos, with .git where i % 3 == 1 and a trailing slash where i %
    // 5 == 2; for example, i = 7 gives org0/repo7 with both.
    for (int i = 0; i < 60; ++i) {
        QString uri = QStringLiteral("https://git.example.invalid/org%1/repo%2").arg(i % 7).arg(i % 23);
        if (i % 3 == 1)
            uri += QStringLiteral(".git");
        if (i % 5 == 2)
            uri += QLatin1Char('/');
        uris.append(uri);
    }
    // IDs are drawn from 400 zero-padded values such as g007, so 500 additions repeat IDs; about
    // one group in four gets a 4.0 minimum and is outside the 3.1 bounds. Because of the repeats,
    // only a lower bound on the stored groups is checked.
    for (int i = 0; i < 500; ++i) {
        const QString kind = QStringList {"app", "app", "lib", "bsp"}.at(random.bounded(4));
        db.addGroup(buildGroup(fields({{"kind", kind},
                                       {"id", QStringLiteral("g%1").arg(random.bounded(400), 3, 10, QLatin1Char('0'))},
                                       {"uri", uris.at(random.bounded(uris.size()))},
                                       {"prec", random.bounded(3)},
                                       {"min", random.bounded(4) == 0 ? "4.0" : ""}})));
    }
    QVERIFY(db.allGroups().size() > 20);

    // The extra .GIT/ query adds an uppercase suffix plus a slash, a form the generated URIs never
    // have.
    for (const QString& uri : uris + QStringList {"https://git.example.invalid/org1/repo1.GIT/"}) {
        std::shared_ptr<const ManifestGroup> walked;
        for (const auto& group : db.allGroups()) {
            // The walk mirrors findGroupByUri: it takes the first stored group whose URI matches
            // the normalized query, whether or not it is within bounds.
            if (ManifestDb::sameManifestUri(group->uri(), ManifestDb::normalizeManifestUri(QUrl(uri)))) {
                walked = group;
                break;
            }
        }
        QCOMPARE(db.findGroupByUri(QUrl(uri)), std::const_pointer_cast<ManifestGroup>(walked));
        QString name = repoNameFromUrl(QUrl(uri));
        QString expected;
        for (const auto& group : db.allGroups()) {
            // groupByRepoName must instead return the first group with that repository name that
            // still has items after filtering by the tools version.
            if (group->repoName() == name && group->compatibleCopy(db.toolsVersion())->hasItems()) {
                expected = group->id();
                break;
            }
        }
        const auto found = db.groupByRepoName(name);
        QCOMPARE(found ? found->id() : QString(), expected);
    }
    // findGroup and item must return the very objects held by the stored groups, compared by
    // pointer.
    for (const auto& group : db.allGroups()) {
        QCOMPARE(db.findGroup(group->id()), std::const_pointer_cast<ManifestGroup>(group));
        for (const ManifestItemPtr& item : group->itemStorage())
            QCOMPARE(db.item(item->key()), group->itemByCommit(item->commit()));
    }
}

QTEST_GUILESS_MAIN(TestManifestDb)
#include "tst_manifestdb.moc"
