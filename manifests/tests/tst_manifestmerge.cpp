// Group merges (one scenario per conflict label of the three kinds) and the
// database maker's rules around them: same repository, discarded IDs and
// URIs, kinds under one ID, exclusions and dependency checks.

#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/environment/manifestdump.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

// Lets QVariantMap serve as the column type of the stored and incoming field maps in the data
// tables below.
Q_DECLARE_METATYPE(QVariantMap)

namespace {

// Renders each error as its type name, one blank, then its message. compareErrors depends on this
// shape: the severity is the text before the first blank.
QStringList texts(const QueryAPIErrorList& errors)
{
    QStringList out;
    for (const QueryAPIError& error : errors)
        out.append(QueryAPIError::typeName(error.type()) + QLatin1Char(' ') + QString::fromUtf8(error.what()));
    return out;
}

// Each expected entry is "SEVERITY fragment": the severity and a part of the text.
void compareErrors(const QueryAPIErrorList& errors, const QStringList& expected)
{
    // Counts must match first, so the expected list fixes both how many errors there are and their
    // order. Each entry is split at its first blank. For "ERROR have conflicting field:
    // \"LibType\"", the actual text must start with "ERROR" and contain the rest anywhere. On a
    // mismatch, QCOMPARE returns from this helper only. The test is still recorded as failed.
    const QStringList actual = texts(errors);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const int blank = expected[i].indexOf(QLatin1Char(' '));
        QVERIFY2(actual[i].startsWith(expected[i].left(blank)) && actual[i].contains(expected[i].mid(blank + 1)),
                 qPrintable(actual[i] + QStringLiteral("  <>  ") + expected[i]));
    }
}

} // namespace

// Each private slot is a test function. A slot ending in _data fills the rows that QtTest feeds,
// one at a time, to the slot of the same name without that suffix.
class TestManifestMerge : public QObject
{
    Q_OBJECT

private slots:
    void mergeLabels_data();
    void mergeLabels();
    void mergeOfOtherKind();
    void precedenceTakeOver();
    void addGroup_data();
    void addGroup();
    void validateDependencies();
};

// stored and incoming are field maps handed to buildGroup. merged is the expected result of
// tryMerge, and labels the expected keep-first conflict labels. errors holds the expected error
// entries before the test adds its own "no Items" warning. excluded says whether the default
// version ends up in the exclusion map. after is a fragment the receiving group's dump must
// contain; empty skips that check.
void TestManifestMerge::mergeLabels_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("incoming");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("excluded");
    QTest::addColumn<QString>("after");

    const QStringList none;
    // Maps without a "kind" key build library groups: precedenceTakeOver casts such a group to
    // LibGroup.
    const auto lib = [](std::initializer_list<std::pair<QString, QVariant>> v) { return fields(v); };
    // No overrides, so the stored group keeps the fields() defaults and each row differs in only
    // the fields it names.
    const QVariantMap plain = lib({});
    // Rows using this template expect the version to be excluded: excluded is true and the group
    // loses its only item.
    const QString excl = QStringLiteral("ERROR have conflicting field: \"%1\"");

    // Common group rules.
    QTest::newRow("Category") << lib({{"category", "X"}}) << lib({{"category", "Y"}}) << true
                              << QStringList {"Category"} << none << false << "category=\"X\"";
    // Unlike the "Category" row, where the stored "X" is kept under a label, an empty stored
    // category is simply replaced by the incoming value with no label.
    QTest::newRow("empty category taken")
        << lib({{"category", ""}}) << lib({{"category", "Y"}}) << true << none << none << false << "category=\"Y\"";
    // A different repository URI refuses the merge outright. tryMerge returns false, no label is
    // given, and nothing is excluded.
    QTest::newRow("URI discards") << plain << lib({{"uri", "https://git.example.invalid/other.git"}}) << false << none
                                  << QStringList {"ERROR 'Middleware' group has conflict in 'URI' field"} << false
                                  << "";
    // With both uri and setUri differing, exactly one error is expected: the NbkFileUrl conflict.
    // No separate URI error appears.
    QTest::newRow("NbkFileUrl discards") << plain
                                         << lib({{"uri", "https://git.example.invalid/other.git"},
                                                 {"setUri", "https://git.example.invalid/x/lib-a.git"}})
                                         << false << none
                                         << QStringList {"ERROR group has conflict in 'NbkFileUrl' field"} << false
                                         << "";
    // Keep-first: the label is recorded while the dump still shows the stored default name.
    QTest::newRow("Name") << plain << lib({{"name", "Other"}}) << true << QStringList {"Name"} << none << false
                          << "name=\"Name of lib-a\"";
    QTest::newRow("Desc") << plain << lib({{"desc", "Other"}}) << true << QStringList {"Desc"} << none << false << "";
    QTest::newRow("NBKPackId") << plain << lib({{"packId", "p1"}, {"itemPackId", "p1"}}) << true
                               << QStringList {"NBKPackId"} << none << false << "";
    // Definitions are merged rather than labelled. The stored name of uart wins with a warning,
    // and the new spi definition is added.
    QTest::newRow("capability definition")
        << lib({{"defs", QStringList {"uart=UART"}}}) << lib({{"defs", QStringList {"uart=Serial", "spi=SPI"}}}) << true
        << none << QStringList {"WARNING contains conflicting 'name' for capability 'uart'"} << false
        << "definitions uart:UART spi:SPI";
    // Common item rules.
    QTest::newRow("PerVersionCaps") << lib({{"reqPV", "a"}}) << lib({{"reqPV", "a "}}) << true << none
                                    << QStringList {excl.arg("PerVersionCaps")} << true << "";
    // Differing flow versions exclude the version instead of labelling it.
    QTest::newRow("flow versions") << plain << lib({{"flow", "1,2"}}) << true << none
                                   << QStringList {"ERROR have conflicting flow-version information"} << true << "";
    // Two differing fields give two outcomes at once: a Name label for the kept name and an
    // exclusion error for the item URI.
    QTest::newRow("Uri") << plain << lib({{"itemUri", "https://mirror.invalid/lib-a"}, {"name", "Other"}}) << true
                         << QStringList {"Name"} << QStringList {excl.arg("Uri")} << true << "";
    QTest::newRow("Prefix") << plain << lib({{"prefix", "p"}}) << true << QStringList {"Prefix"} << none << false << "";
    QTest::newRow("VerDescription") << plain << lib({{"verDesc", "v"}}) << true << QStringList {"VerDescription"}
                                    << none << false << "";
    QTest::newRow("VersionNum") << plain << lib({{"num", "1.0"}}) << true << QStringList {"VersionNum"} << none << false
                                << "";
    // The warning keeps the stored item with min "1.0"; max is reported as "0.0", the unset
    // default.
    QTest::newRow("tools versions") << lib({{"min", "1.0"}}) << lib({{"min", "1.1"}}) << true << none
                                    << QStringList {"WARNING conflicting min/max tool version information. Keeping "
                                                    "the item with min_tool_version \"1.0\" and max_tool_version "
                                                    "\"0.0\""}
                                    << false << "";
    // Tool versions compare by value, so "1.0" and "1.0.0" are equal and no warning appears.
    QTest::newRow("tools 1.0 equals 1.0.0")
        << lib({{"min", "1.0"}}) << lib({{"min", "1.0.0"}}) << true << none << none << false << "";
    // Library rules.
    QTest::newRow("MutexGroup") << lib({{"mutex", "m1"}}) << lib({{"mutex", "m2"}}) << true
                                << QStringList {"MutexGroup"} << none << false << "";
    // A single trailing blank ("a" against "a ") already counts as a conflicting field here.
    QTest::newRow("PerVersionCapabilitiesV2") << lib({{"reqPV2", "a"}}) << lib({{"reqPV2", "a "}}) << true << none
                                              << QStringList {excl.arg("PerVersionCapabilitiesV2")} << true << "";
    // One differing capability string yields three exclusion errors, in exactly this order.
    QTest::newRow("MergedCaps") << lib({{"reqPV", "a"}}) << lib({{"reqPV", "b"}}) << true << none
                                << QStringList {excl.arg("MergedCaps"), excl.arg("MergedCapsV2"),
                                                excl.arg("PerVersionCaps")}
                                << true << "";
    QTest::newRow("MergedCapsV2") << plain << lib({{"reqV2", "other"}}) << true << none
                                  << QStringList {excl.arg("MergedCapsV2")} << true << "";
    // The dump shows the stored type 0 still in place after the exclusion.
    QTest::newRow("LibType") << plain << lib({{"type", 1}}) << true << none << QStringList {excl.arg("LibType")} << true
                             << "lib type=0";
    QTest::newRow("isHidden") << plain << lib({{"hidden", true}}) << true << none << QStringList {excl.arg("isHidden")}
                              << true << "";
    QTest::newRow("DefaultLocation") << plain << lib({{"location", 2}}) << true << QStringList {"DefaultLocation"}
                                     << none << false << "";
    // Board rules.
    const auto bsp = [](std::initializer_list<std::pair<QString, QVariant>> v) {
        QVariantMap map = fields(v);
        // Inserted after fields(), so "bsp" wins over any kind passed in v.
        map.insert(QStringLiteral("kind"), QStringLiteral("bsp"));
        return map;
    };
    // A board location conflict gives two labels, the board-level one first.
    QTest::newRow("BSPLevelDefaultLocation")
        << bsp({}) << bsp({{"location", 2}}) << true << QStringList {"BSPLevelDefaultLocation", "DefaultLocation"}
        << none << false << "";
    QTest::newRow("Summary") << bsp({}) << bsp({{"summary", "S2"}}) << true << QStringList {"Summary"} << none << false
                             << "summary=\"Sum\"";
    QTest::newRow("DocUri") << bsp({}) << bsp({{"doc", "https://doc.invalid/2"}}) << true << QStringList {"DocUri"}
                            << none << false << "";
    // The dump shows both stored chips, "M1/R1", unchanged.
    QTest::newRow("Chips.MCU") << bsp({}) << bsp({{"mcu", "M2"}}) << true << QStringList {"Chips.MCU"} << none << false
                               << "chips=M1/R1";
    QTest::newRow("Chips.Radio") << bsp({}) << bsp({{"radio", "R2"}}) << true << QStringList {"Chips.Radio"} << none
                                 << false << "chips=M1/R1";
    QTest::newRow("board MergedCaps") << bsp({}) << bsp({{"provPV", "extra"}}) << true << none
                                      << QStringList {excl.arg("MergedCaps"), excl.arg("PerVersionCaps")} << true << "";
    // Here the empty category is on the stored side, and the incoming default "Cat" is taken.
    QTest::newRow("board empty category taken")
        << bsp({{"category", ""}}) << bsp({}) << true << none << none << false << "category=\"Cat\" chips";
    // Application rules.
    const auto app = [](std::initializer_list<std::pair<QString, QVariant>> v) {
        QVariantMap map = fields(v);
        map.insert(QStringLiteral("kind"), QStringLiteral("app"));
        return map;
    };
    // Application capability strings also conflict on a trailing blank alone.
    QTest::newRow("PerVersionCapsV2") << app({{"reqPV2", "bsp_gen4 "}}) << app({{"reqPV2", "bsp_gen4"}}) << true << none
                                      << QStringList {excl.arg("PerVersionCapsV2")} << true << "";
    QTest::newRow("app MergedCaps") << app({{"reqPV", "a"}}) << app({{"reqPV", "b"}}) << true << none
                                    << QStringList {excl.arg("MergedCaps"), excl.arg("MergedCapsV2"),
                                                    excl.arg("PerVersionCaps")}
                                    << true << "";
    // Keywords are united without a label: {a,b} and {b,c} give a|b|c.
    QTest::newRow("app keywords") << app({{"keywords", QStringList {"a", "b"}}})
                                  << app({{"keywords", QStringList {"b", "c"}}}) << true << none << none << false
                                  << "keywords=\"a|b|c\"";
}

// Runs tryMerge, then merge on a fresh pair, and checks both agree. It also checks that labels
// reach only the verbose log and that an exclusion drops later copies of equal precedence.
void TestManifestMerge::mergeLabels()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, incoming);
    QFETCH(bool, merged);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, errors);
    QFETCH(bool, excluded);
    QFETCH(QString, after);

    const auto receiving = buildGroup(stored);
    const auto other = buildGroup(incoming);
    // The spy is attached before the merge so that every log line the merge emits is captured.
    QSignalSpy verbose(receiving.get(), &ManifestGroup::verboseOutput);
    ExclusionMap exclusions;
    QStringList conflicts;
    QueryAPIErrorList list;
    // conflicts is passed by reference; exclusions and errors are passed by pointer and filled in
    // place.
    QCOMPARE(receiving->tryMerge(other, &exclusions, conflicts, &list), merged);

    QCOMPARE(conflicts, labels);
    // A merge that excludes the only version leaves the group empty.
    if (excluded)
        errors.append(QStringLiteral("WARNING manifest group with ID \"%1\" contains no Items").arg(other->id()));
    compareErrors(list, errors);
    // merge() of a fresh pair gives the same labels, and none where tryMerge fails.
    ExclusionMap mergeExclusions;
    QueryAPIErrorList mergeErrors;
    // Both groups are built anew because the first merge already changed receiving. When merged is
    // false, merge must return no labels.
    QCOMPARE(buildGroup(stored)->merge(buildGroup(incoming), &mergeExclusions, &mergeErrors),
             merged ? labels : QStringList());
    compareErrors(mergeErrors, errors);
    // Both merge paths must record the same exclusions.
    QCOMPARE(mergeExclusions, exclusions);
    // Keep-first labels go to the log at level 4, never to the error list.
    for (const QString& label : labels) {
        // Argument 0 is the log level and argument 1 the message; the label has to appear in
        // single quotes.
        const bool logged = std::any_of(verbose.cbegin(), verbose.cend(), [&](const QList<QVariant>& args) {
            return args.at(0).toInt() == 4 && args.at(1).toString().contains(QLatin1Char('\'') + label + '\'');
        });
        QVERIFY2(logged, qPrintable(label));
    }
    for (const QString& text : texts(list))
        QVERIFY(!text.contains(QLatin1String("field conflict found")));

    // "release-v1.0.0" is the default version commit; addGroup's dump shows the same key as
    // "excluded a release-v1.0.0 = 0".
    const ItemKey key(other->id(), QStringLiteral("release-v1.0.0"));
    QCOMPARE(exclusions.contains(key), excluded);
    if (excluded) {
        // The exclusion is recorded at the incoming group's precedence.
        QCOMPARE(exclusions.value(key), other->precedence());
        QVERIFY(!receiving->hasItems());
        // A third manifest of the same precedence brings the version again: dropped.
        QVERIFY(!buildGroup(incoming)->copyWithoutExcluded(exclusions)->hasItems());
        QVERIFY(buildGroup(incoming)->copyWithoutExcluded({{key, other->precedence() + 1}})->hasItems());
    } else if (merged) {
        // Both sides carry the same single version, so a successful merge leaves exactly one item.
        QCOMPARE(receiving->itemStorage().size(), 1);
    }
    // Rows with an empty fragment skip the dump check.
    if (!after.isEmpty())
        QVERIFY2(dumpGroup(*receiving).contains(after), qPrintable(dumpGroup(*receiving)));
}

// The board takes the library default ID "lib-a", so only the kinds differ. The merge is refused
// silently: false, no labels, no errors.
void TestManifestMerge::mergeOfOtherKind()
{
    const auto library = buildGroup({});
    const auto board = buildGroup(fields({{"kind", "bsp"}, {"id", "lib-a"}}));
    QStringList conflicts;
    QueryAPIErrorList errors;
    ExclusionMap exclusions;
    QVERIFY(!library->tryMerge(board, &exclusions, conflicts, &errors));
    QVERIFY(library->merge(board, &exclusions, &errors).isEmpty());
    QVERIFY(errors.isEmpty());
    QVERIFY(conflicts.isEmpty());
}

// Whichever side receives, the precedence-2 group's item, name and mutex group end up in the
// receiver. No labels or errors are produced, although two fields differ.
void TestManifestMerge::precedenceTakeOver()
{
    // The local version replaces the pack version in either order, silently.
    for (const bool localFirst : {false, true}) {
        const auto pack = buildGroup(fields({{"prec", 1}, {"name", "Pack"}, {"mutex", "m1"}}));
        const auto local = buildGroup(fields({{"prec", 2}, {"name", "Local"}, {"mutex", "m2"}}));
        // Swaps the roles so the test checks that the outcome does not depend on merge direction.
        const auto receiving = localFirst ? local : pack;
        const auto other = localFirst ? pack : local;
        QStringList conflicts;
        QueryAPIErrorList errors;
        ExclusionMap exclusions;
        QVERIFY(receiving->tryMerge(other, &exclusions, conflicts, &errors));
        QVERIFY(conflicts.isEmpty());
        QVERIFY(errors.isEmpty());
        QCOMPARE(receiving->itemStorage().size(), 1);
        QCOMPARE(receiving->itemStorage().first()->precedence(), 2);
        QCOMPARE(receiving->name(), QStringLiteral("Local"));
        QCOMPARE(std::static_pointer_cast<LibGroup>(receiving)->mutexGroup(), QStringLiteral("m2"));
    }
    // A board of lower precedence keeps the receiving board's values.
    const auto system = buildGroup(fields({{"kind", "bsp"}, {"prec", 0}, {"summary", "S0"}, {"mcu", "M0"}}));
    const auto pack = buildGroup(fields({{"kind", "bsp"}, {"prec", 1}, {"summary", "S1"}, {"mcu", "M1"}}));
    QStringList conflicts;
    QueryAPIErrorList errors;
    ExclusionMap exclusions;
    // Receiving precedence 1, incoming precedence 0: the receiver keeps its own summary and MCU.
    QVERIFY(pack->tryMerge(system, &exclusions, conflicts, &errors));
    QCOMPARE(std::static_pointer_cast<BspGroup>(pack)->summary(), QStringLiteral("S1"));
    QCOMPARE(std::static_pointer_cast<BspGroup>(pack)->chips().first, QStringLiteral("M1"));
}

// groups are field maps added to one maker in this order. stored lists the surviving groups as
// "id@precedence" in allGroups order. errors holds the expected entries from all addGroup calls
// combined. dumpHas is a fragment of the database dump.
void TestManifestMerge::addGroup_data()
{
    QTest::addColumn<QVariantList>("groups");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("dumpHas");

    const QString repo = QStringLiteral("https://git.example.invalid/shared/repo.git");
    const auto g = [](std::initializer_list<std::pair<QString, QVariant>> v) { return QVariant(fields(v)); };
    // Different IDs on one repository: the precedence-1 pack group replaces the precedence-0 one
    // without any error.
    QTest::newRow("pack replaces system of same repository")
        << QVariantList {g({{"id", "a"}, {"uri", repo}, {"prec", 0}}), g({{"id", "b"}, {"uri", repo}, {"prec", 1}})}
        << QStringList {"b@1"} << QStringList() << "";
    // The same pair in reverse order: the later, lower-precedence group is dropped, again with no
    // error.
    QTest::newRow("system after pack of same repository dropped")
        << QVariantList {g({{"id", "b"}, {"uri", repo}, {"prec", 1}}), g({{"id", "a"}, {"uri", repo}, {"prec", 0}})}
        << QStringList {"b@1"} << QStringList() << "";
    // Boards at equal precedence on one repository clash. The trailing slash still counts as the
    // same repository. a, b and c are discarded, with errors in the order b, a, c. The later a
    // with another URI is dropped as well, while d at precedence 1 survives. The dump records the
    // repository without its ".git" suffix.
    QTest::newRow("same repository, equal precedence")
        << QVariantList {g({{"kind", "bsp"}, {"id", "a"}, {"uri", repo}}),
                         g({{"kind", "bsp"}, {"id", "b"}, {"uri", repo + "/"}}),
                         g({{"kind", "bsp"}, {"id", "c"}, {"uri", repo}}),
                         g({{"kind", "bsp"}, {"id", "a"}, {"uri", "https://other.invalid/a"}}),
                         g({{"kind", "bsp"}, {"id", "d"}, {"uri", repo}, {"prec", 1}})}
        << QStringList {"d@1"}
        << QStringList {"ERROR All Boards with ID \"b\"", "ERROR All Boards with ID \"a\"",
                        "ERROR All Boards with ID \"c\""}
        << "discarded id a = 0\ndiscarded id b = 0\ndiscarded uri https://git.example.invalid/shared/repo = 0";
    // Applications may share a repository, so both are kept.
    QTest::newRow("applications share a repository") << QVariantList {g({{"kind", "app"}, {"id", "a"}, {"uri", repo}}),
                                                                      g({{"kind", "app"}, {"id", "b"}, {"uri", repo}})}
                                                     << QStringList {"a@0", "b@0"} << QStringList() << "";
    // With min "9.0" against the maker's "3.1", a has no compatible item. No clash is raised, and
    // both groups are kept.
    QTest::newRow("same repository without compatible item")
        << QVariantList {g({{"id", "a"}, {"uri", repo}, {"min", "9.0"}}), g({{"id", "b"}, {"uri", repo}})}
        << QStringList {"a@0", "b@0"} << QStringList() << "";
    // The second group's flow conflict empties the merged group. The third copy of "a" is then
    // skipped with an INFO, leaving nothing stored.
    QTest::newRow("all versions excluded earlier")
        << QVariantList {g({{"id", "a"}}), g({{"id", "a"}, {"flow", "1,2"}}), g({{"id", "a"}})} << QStringList()
        << QStringList {"ERROR conflicting flow-version", "WARNING contains no Items",
                        "INFO Middleware with ID \"a\" will be skipped"}
        << "excluded a release-v1.0.0 = 0";
    // A board and a library of equal precedence under one ID: both are dropped and the ID is
    // discarded.
    QTest::newRow("board and library under one ID")
        << QVariantList {g({{"kind", "bsp"}, {"id", "a"}}), g({{"id", "a"}})} << QStringList()
        << QStringList {"WARNING \"Board\" and \"Middleware\" items with ID \"a\" were found"} << "discarded id a = 0";
    // Precedence decides between kinds: the precedence-1 library replaces the board.
    QTest::newRow("library of higher precedence replaces a board")
        << QVariantList {g({{"kind", "bsp"}, {"id", "a"}}), g({{"id", "a"}, {"prec", 1}})} << QStringList {"a@1"}
        << QStringList() << "group a Middleware";
    // Here the board holds the higher precedence, so it stays.
    QTest::newRow("library of lower precedence after a board")
        << QVariantList {g({{"kind", "bsp"}, {"id", "a"}, {"prec", 1}}), g({{"id", "a"}})} << QStringList {"a@1"}
        << QStringList() << "group a Board";
    // After the URI conflict, the third copy of "a" is dropped without a further error.
    QTest::newRow("URI conflict discards the ID")
        << QVariantList {g({{"id", "a"}}), g({{"id", "a"}, {"uri", "https://other.invalid/a"}}), g({{"id", "a"}})}
        << QStringList() << QStringList {"ERROR 'Middleware' group has conflict in 'URI' field"}
        << "discarded id a = 0";
    // The second group empties "a" by exclusion. The third brings a different commit, "x", so "a"
    // is stored again.
    QTest::newRow("merge excludes every stored version, the ID comes back")
        << QVariantList {g({{"id", "a"}}), g({{"id", "a"}, {"type", 1}}),
                         g({{"id", "a"}, {"commits", QStringList {"x"}}})}
        << QStringList {"a@0"} << QStringList {"ERROR conflicting field: \"LibType\"", "WARNING contains no Items"}
        << "item x";
}

void TestManifestMerge::addGroup()
{
    QFETCH(QVariantList, groups);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, errors);
    QFETCH(QString, dumpHas);

    // "3.1" is the version that item tool ranges are checked against, as the min "9.0" row shows.
    ManifestDbMaker maker(Version(QStringLiteral("3.1")));
    QueryAPIErrorList all;
    for (const QVariant& group : groups)
        all.appendList(maker.addGroup(buildGroup(group.toMap())), false);
    QStringList ids;
    for (const auto& group : maker.allGroups())
        ids.append(group->id() + QLatin1Char('@') + QString::number(group->precedence()));
    QCOMPARE(ids, stored);
    compareErrors(all, errors);
    const QString dump = dumpDatabase(maker, all);
    QVERIFY2(dump.contains(dumpHas), qPrintable(dump));
}

// a holds v1 and v2, and b holds v1. The pairs cover a duplicate, a self-reference, a missing
// version, a sibling version, an exempt depender, an unknown depender and a missing group.
void TestManifestMerge::validateDependencies()
{
    ManifestDbMaker maker(Version(QStringLiteral("3.1")));
    maker.addGroup(buildGroup(fields({{"id", "a"}, {"commits", QStringList {"v1", "v2"}}})));
    maker.addGroup(buildGroup(fields({{"id", "b"}, {"commits", QStringList {"v1"}}})));
    const ItemKey a1("a", "v1");
    const ItemKey skipped("gone", "v1");
    maker.addDependency(a1, ItemKey("b", "v1"));
    // The duplicate pair leaves a single entry in a1's dependees.
    maker.addDependency(a1, ItemKey("b", "v1"));
    maker.addDependency(a1, a1);
    maker.addDependency(a1, ItemKey("b", "v9"));
    // A different version in the same group is an accepted dependee.
    maker.addDependency(a1, ItemKey("a", "v2"));
    maker.addDependency(skipped, ItemKey("b", "v1"));
    maker.addDependency(ItemKey("unknown", "v1"), ItemKey("b", "v1"));
    maker.addDependency(ItemKey("b", "v1"), ItemKey("x", "1"));

    QueryAPIErrorList errors;
    // The depender listed as skipped is neither checked nor warned about, and its dependee stays.
    maker.validateDependencies(&errors, {skipped});
    // Only b v1 and a v2 remain, in the order they were added. The self-reference and the missing
    // v9 are gone.
    QCOMPARE(maker.dependees(a1), (QVector<ItemKey> {ItemKey("b", "v1"), ItemKey("a", "v2")}));
    QCOMPARE(maker.dependees(skipped).size(), 1);
    QVERIFY(maker.dependees(ItemKey("unknown", "v1")).isEmpty());
    // b v1 remains in dependencies() even though its dependee x 1 is missing; only a warning is
    // given.
    QVERIFY(maker.dependencies().contains(ItemKey("b", "v1")));
    QVERIFY(maker.dependees(std::shared_ptr<const ItemKey>()).isEmpty());
    // The unknown-depender warning comes last, even though its pair was added before b's.
    compareErrors(errors,
                  {"WARNING Dependee \"a\" \"v1\" is the same as the depender.",
                   "WARNING \"a\" \"v1\" requires \"b\" \"v9\" which is not present",
                   "WARNING \"b\" \"v1\" requires \"x\" \"1\"", "WARNING Found unknown depender \"unknown\" \"v1\""});
}

// Supplies main() with a QCoreApplication and runs every test slot of the class.
QTEST_GUILESS_MAIN(TestManifestMerge)
#include "tst_manifestmerge.moc"
