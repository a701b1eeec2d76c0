/*
 * Checks how VxNoticeSet orders, summarizes, counts and exposes notices, and how VxNotice copies
 * share their location and fixes. Test notices come from a letter string such as "SEWEWE", so each
 * case states its mix of types compactly and gets predictable messages and locations. The summary
 * cases pin the exact text: notices sorted by type order and then by insertion, side effects shown
 * only when nothing else is, and a count tail when entries are cut off. The table accessors data
 * and headerData are probed cell by cell for each role, and bad indexes must throw
 * std::out_of_range.
 */
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/notices/vxnoticeset.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

// Fixup that takes over the location handed to apply, so a test can see the caller's pointer
// emptied and the location kept alive here.
class CountingFixup : public VxNoticeFixup
{
public:
    // Moving out of the reference leaves the caller's unique_ptr null; assignmentAndSharing checks
    // exactly that after apply.
    void apply(std::unique_ptr<VxLocation>& location) override { taken = std::move(location); }
    QString text() const override { return QStringLiteral("Fix it"); }
    std::unique_ptr<VxLocation> taken;
};

// Location whose text is the given string and whose path is a single entry "group|" plus that
// text; the clone test expects path {"group|t"} for text "t".
std::shared_ptr<VxLocation> location(const QString& text)
{
    return std::make_shared<VxGenericLocation>(text, QStringList {QStringLiteral("group|") + text});
}

// One notice per letter (E error, W warning, T task, I info, S side effect),
// messages numbered per type: "EEW" gives e1, e2, w1.
VxNotices noticesOf(const QString& kinds)
{
    // Kind numbers passed to VxNoticeType::fromKind. The tests match 10 against
    // policyErrorNoticeType and 20 against warning, and summaries list lower numbers first. A
    // letter missing here makes orders.at throw std::out_of_range.
    const std::map<QChar, int> orders = {{'E', 10}, {'W', 20}, {'T', 30}, {'I', 40}, {'S', 50}};
    std::map<QChar, int> counts;
    VxNotices notices;
    for (QChar kind : kinds) {
        // counts[kind] starts at 0 for a new letter, so the pre-increment numbers messages from 1:
        // "EEW" yields "e1", "e2", "w1".
        const QString message = QString(kind.toLower()) + QString::number(++counts[kind]);
        // The message also serves as the location text, so each notice's location differs from the
        // others.
        notices.emplace_back(VxNoticeType::fromKind(orders.at(kind)), location(message), message);
    }
    return notices;
}

} // namespace

class TstNoticeSet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plainSummary_data();
    void plainSummary();
    void htmlSummaryWithTail();
    void htmlSummaryEscapesNameAndMessage();
    void mostSevereType();
    void countAndDistinctTypes();
    void itemData();
    void headerData_data();
    void headerData();
    void indexOutOfRangeThrows();
    void assignmentAndSharing();
};

void TstNoticeSet::initTestCase()
{
    // With no search paths and no theme name, no platform icon theme can supply icons, so icon and
    // HTML comparisons below do not depend on the machine.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
}

void TstNoticeSet::plainSummary_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<QString>("expected");
    // Five notices of one type with room for two: two entries, then a tail using that type's
    // plural name, "2 of 5 errors".
    QTest::newRow("5 errors, max 2") << "EEEEE" << 2 << "Error: e1\n\nError: e2\n\n...(2 of 5 errors displayed)\n\n";
    // Errors come before warnings whatever the input order; the tail counts all six notices, the
    // side effect included, and says "notices" because the types are mixed.
    QTest::newRow("mixed, max 4") << "SEWEWE" << 4
                                  << "Error: e1\n\nError: e2\n\nError: e3\n\nWarning: w1\n\n"
                                     "...(4 of 6 notices displayed)\n\n";
    // Five is exactly the number of non-side-effect notices, so nothing is cut and no tail
    // appears, and the side effect is left out altogether.
    QTest::newRow("mixed, max 5: no tail, no side effect")
        << "SEWEWE" << 5 << "Error: e1\n\nError: e2\n\nError: e3\n\nWarning: w1\n\nWarning: w2\n\n";
    QTest::newRow("mixed, unlimited") << "SEWEWE" << -1
                                      << "Error: e1\n\nError: e2\n\nError: e3\n\nWarning: w1\n\nWarning: w2\n\n";
    // Side effects are listed only when the set holds nothing else.
    QTest::newRow("only side effects") << "SS" << 1 << "Side Effect: s1\n\n...(1 of 2 side effects displayed)\n\n";
    QTest::newRow("only side effects, unlimited") << "SS" << -1 << "Side Effect: s1\n\nSide Effect: s2\n\n";
    // A limit of 0 prints no entries but still the tail; -1 means no limit.
    QTest::newRow("max 0") << "EEEEE" << 0 << "...(0 of 5 errors displayed)\n\n";
    QTest::newRow("by severity, index order within")
        << "IWTE" << -1 << "Error: e1\n\nWarning: w1\n\nTask: t1\n\nInfo: i1\n\n";
    // An empty set gives an empty string even with a positive limit.
    QTest::newRow("empty") << "" << 3 << "";
}

void TstNoticeSet::plainSummary()
{
    QFETCH(QString, kinds);
    QFETCH(int, maxCount);
    QFETCH(QString, expected);
    QCOMPARE(VxNoticeSet(noticesOf(kinds)).summaryPlainText(maxCount), expected);
}

void TstNoticeSet::htmlSummaryWithTail()
{
    const QString icon = policyErrorNoticeType().iconHtml();
    // Guards that the icon markup is substantial, so the comparison below really checks that an
    // icon precedes each entry rather than matching an empty string.
    QVERIFY(icon.size() > 40);
    // In the HTML form each entry is a paragraph with the type's icon markup before "Name:
    // message", and the tail gets a paragraph of its own.
    QCOMPARE(VxNoticeSet(noticesOf(QStringLiteral("EEEEE"))).summaryText(2),
             QStringLiteral("<p>%1 Error: e1</p><p>%1 Error: e2</p><p>...(2 of 5 errors displayed)</p>").arg(icon));
}

void TstNoticeSet::htmlSummaryEscapesNameAndMessage()
{
    // Messages carry paths and values from configuration files; markup in them must show as text.
    const VxNoticeType odd(20, QStringLiteral("<i>Odd</i>"), QStringLiteral("Odds"), QIcon());
    VxNoticeSet set;
    set.add(odd, location(QStringLiteral("x")), QStringLiteral("<img src=x> & \"%1\" 50%2"));
    // Both the type name and the message are HTML-escaped, while "%1" and "%2" in the message stay
    // literal, so nothing treats the message as a format string.
    QCOMPARE(set.summaryText(-1),
             QStringLiteral("<p>") + odd.iconHtml()
                 + QStringLiteral(" &lt;i&gt;Odd&lt;/i&gt;: &lt;img src=x&gt; &amp; &quot;%1&quot; 50%2</p>"));
    // The plain form stays as written.
    QCOMPARE(set.summaryPlainText(-1), QStringLiteral("<i>Odd</i>: <img src=x> & \"%1\" 50%2\n\n"));
}

void TstNoticeSet::mostSevereType()
{
    // An empty set reports a default type with order -1 and an empty name.
    const VxNoticeType empty = VxNoticeSet().mostSevereType();
    QCOMPARE(empty.order(), -1);
    QVERIFY(empty.name().isEmpty());

    // Among equal orders the earliest notice's type wins.
    const VxNoticeType otherError(10, QStringLiteral("Other error"), QStringLiteral("Other errors"), QIcon());
    VxNoticeSet set(noticesOf(QStringLiteral("WE")));
    // This second type shares order 10 with Error but is added after it, so Error stays the most
    // severe.
    set.add(otherError, location(QStringLiteral("z")), QStringLiteral("second"));
    QCOMPARE(set.mostSevereType().name(), QStringLiteral("Error"));

    VxNoticeSet reversed(noticesOf(QStringLiteral("W")));
    // Added before the policy error this time, so this same-order type wins.
    reversed.add(otherError, location(QStringLiteral("z")), QStringLiteral("first"));
    reversed.add(policyErrorNoticeType(), location(QStringLiteral("y")), QStringLiteral("second"));
    QCOMPARE(reversed.mostSevereType().name(), QStringLiteral("Other error"));
}

void TstNoticeSet::countAndDistinctTypes()
{
    const VxNoticeType otherError(10, QStringLiteral("Other error"), QStringLiteral("Other errors"), QIcon());
    VxNoticeSet set(noticesOf(QStringLiteral("SWEWE")));
    set.add(otherError, location(QStringLiteral("z")), QStringLiteral("odd"));

    // Counting matches the whole type, not just the order: the other order-10 type is counted on
    // its own and does not raise the error count.
    QCOMPARE(set.countOfType(policyErrorNoticeType()), 2);
    QCOMPARE(set.countOfType(otherError), 1);
    QCOMPARE(set.countOfType(VxNoticeType::task()), 0);

    // types() lists each distinct type once, side effects included, sorted by order: two order-10
    // types, then warning (20), then side effect (50).
    const std::vector<VxNoticeType> types = set.types();
    QCOMPARE(types.size(), size_t(4));
    QCOMPARE(types[0].order(), 10);
    QCOMPARE(types[1].order(), 10);
    QVERIFY(types[0] != types[1]);
    QCOMPARE(types[2], VxNoticeType::warning());
    QCOMPARE(types[3], VxNoticeType::sideEffect());
}

void TstNoticeSet::itemData()
{
    auto fixup = std::make_shared<CountingFixup>();
    VxNoticeSet set;
    set.add(VxNoticeType::warning(), location(QStringLiteral("cm4|boot")), QStringLiteral("plain"));
    set.add(policyErrorNoticeType(), location(QStringLiteral("cm0p|size")), QStringLiteral("fixable"), {fixup});

    // data(row, column, role): column 0 holds the type (order as user data, icon as decoration, no
    // display text), column 1 the fix state, column 2 the message, column 3 the location text, and
    // column 4 nothing.
    const int decoration = Qt::DecorationRole, display = Qt::DisplayRole, user = Qt::UserRole;
    QCOMPARE(set.data(0, 0, user), QVariant(20));
    // QIcon has no equality operator, so icons are compared through cacheKey.
    QCOMPARE(set.data(0, 0, decoration).value<QIcon>().cacheKey(), VxNoticeType::warning().icon().cacheKey());
    QVERIFY(!set.data(0, 0, display).isValid());

    QVERIFY(!set.data(0, 1, decoration).isValid());
    // The user role in column 1 is a bool telling whether the notice has any fixes; the fix icon
    // appears only when it does.
    QCOMPARE(set.data(0, 1, user), QVariant(false));
    QCOMPARE(set.data(1, 1, decoration).value<QIcon>().cacheKey(), fixIcon().cacheKey());
    // Rules out the cacheKey match above being two null icons that merely look alike.
    QVERIFY(!fixIcon().isNull());
    QCOMPARE(set.data(1, 1, user), QVariant(true));

    QCOMPARE(set.data(1, 2, display), QVariant(QStringLiteral("fixable")));
    QCOMPARE(set.data(1, 2, user), QVariant(QStringLiteral("fixable")));
    QVERIFY(!set.data(1, 2, decoration).isValid());
    QCOMPARE(set.data(1, 3, display), QVariant(QStringLiteral("cm0p|size")));
    QCOMPARE(set.data(1, 3, user), QVariant(QStringLiteral("cm0p|size")));
    QVERIFY(!set.data(1, 3, Qt::ToolTipRole).isValid());
    QVERIFY(!set.data(1, 4, display).isValid());
}

void TstNoticeSet::headerData_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    const int h = Qt::Horizontal, d = Qt::DisplayRole;
    // Section 0 has an empty but valid title, sections 1 to 3 have titles, and section 4, vertical
    // headers and other roles give an invalid QVariant.
    QTest::newRow("0") << 0 << h << d << QVariant(QStringLiteral(""));
    QTest::newRow("1") << 1 << h << d << QVariant(QStringLiteral("Fix"));
    QTest::newRow("2") << 2 << h << d << QVariant(QStringLiteral("Description"));
    QTest::newRow("3") << 3 << h << d << QVariant(QStringLiteral("Location"));
    QTest::newRow("4") << 4 << h << d << QVariant();
    QTest::newRow("vertical") << 1 << int(Qt::Vertical) << d << QVariant();
    QTest::newRow("tool tip") << 1 << h << int(Qt::ToolTipRole) << QVariant();
}

void TstNoticeSet::headerData()
{
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    const QVariant title = VxNoticeSet().headerData(section, Qt::Orientation(orientation), role);
    // Comparing validity first tells the valid empty title of section 0 apart from the invalid
    // result for section 4.
    QCOMPARE(title.isValid(), expected.isValid());
    QCOMPARE(title, expected);
}

void TstNoticeSet::indexOutOfRangeThrows()
{
    const VxNoticeSet set(noticesOf(QStringLiteral("E")));
    // 1 is one past the only notice and -1 is negative; both must throw rather than read memory.
    for (int index : {1, -1}) {
        try {
            set.at(index);
            QFAIL("at() did not throw");
        } catch (const std::out_of_range& e) {
            // The test pins the exact what() text of the exception as well as its type.
            QCOMPARE(QByteArray(e.what()), QByteArray("invalid vector subscript"));
        }
        // data() goes through the same bounds check for its row.
        QVERIFY_EXCEPTION_THROWN(set.data(index, 2, Qt::DisplayRole), std::out_of_range);
    }
    QCOMPARE(set.at(0).message(), QStringLiteral("e1"));
}

void TstNoticeSet::assignmentAndSharing()
{
    VxNoticeSet set;
    // A plain VxNotices vector can be assigned directly to a set.
    set = noticesOf(QStringLiteral("EW"));
    // Assigning the set's own vector back leaves it unchanged, still with two notices.
    set = set.notices(); // its own vector: nothing happens
    QCOMPARE(set.size(), 2);

    // Copies share the location and fixes; cloning gives an independent location.
    auto fixup = std::make_shared<CountingFixup>();
    VxNotice notice(VxNoticeType::task(), location(QStringLiteral("t")), QStringLiteral("m"), {fixup});
    // Copying a notice copies the shared pointers, so the copy points at the same location object
    // and the same fixup objects.
    VxNotice copy = notice;
    QCOMPARE(copy.location().get(), notice.location().get());
    QCOMPARE(copy.fixups().front().get(), fixup.get());
    // clone() produces a separate location object with the same text and path, which a fix may
    // then alter or take over.
    std::unique_ptr<VxLocation> clone = copy.location()->clone();
    QVERIFY(clone.get() != notice.location().get());
    QCOMPARE(clone->text(), QStringLiteral("t"));
    QCOMPARE(clone->path(), QStringList {QStringLiteral("group|t")});

    // A fix may take the clone over.
    copy.fixups().front()->apply(clone);
    QVERIFY(!clone);
    QCOMPARE(fixup->taken->text(), QStringLiteral("t"));

    // Moving a notice leaves the source with a null location and no fixes, while the target keeps
    // the original shared location.
    VxNotice moved = std::move(copy);
    QVERIFY(!copy.location()); // NOLINT(bugprone-use-after-move): a move empties the source
    QVERIFY(copy.fixups().empty());
    QCOMPARE(moved.location().get(), notice.location().get());
}

QTEST_MAIN(TstNoticeSet)
#include "tst_noticeset.moc"
