// The standard notice types built in a process without a widgets application:
// names and orders as usual, null icons and an empty image in the icon HTML.
#include "configurator_core/notices/vxnoticetype.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

// Test class built for a process with only a core application, so every standard type is checked
// for its names and order, a null icon, and an image tag with nothing after the base64 marker.
class TstNoticeTypesCore : public QObject
{
    Q_OBJECT
private slots:
    void standardTypes_data();
    void standardTypes();
    void fromKind_data();
    void fromKind();
    void emptyType();
    void equalityIgnoresPluralAndIcon();
    void travelsInVariant();
};

// The order column is also the key that standardTypes uses to pick an accessor from its map, so a
// new row needs a matching map entry or at() throws std::out_of_range.
void TstNoticeTypesCore::standardTypes_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plural");
    QTest::newRow("error") << 10 << "Error"
                           << "Errors";
    QTest::newRow("warning") << 20 << "Warning"
                             << "Warnings";
    QTest::newRow("task") << 30 << "Task"
                          << "Tasks";
    QTest::newRow("info") << 40 << "Info"
                          << "Infos";
    QTest::newRow("side effect") << 50 << "Side Effect"
                                 << "Side Effects";
}

void TstNoticeTypesCore::standardTypes()
{
    QFETCH(int, order);
    QFETCH(QString, name);
    QFETCH(QString, plural);
    // Error and Info are reached through free functions, the other three through static members of
    // VxNoticeType; the map stores their addresses keyed by the order each one should report.
    const std::map<int, const VxNoticeType*> accessors = {{10, &policyErrorNoticeType()},
                                                          {20, &VxNoticeType::warning()},
                                                          {30, &VxNoticeType::task()},
                                                          {40, &infoNoticeType()},
                                                          {50, &VxNoticeType::sideEffect()}};
    const VxNoticeType& type = *accessors.at(order);
    QCOMPARE(type.order(), order);
    QCOMPARE(type.name(), name);
    QCOMPARE(type.pluralName(), plural);
    QVERIFY(type.icon().isNull());
    // The tag keeps its full wrapper even though the image data is empty here.
    QCOMPARE(type.iconHtml(), QStringLiteral("<img src='data:image/png;base64, '>"));
}

void TstNoticeTypesCore::fromKind_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("name");
    QTest::newRow("10") << 10 << "Error";
    QTest::newRow("20") << 20 << "Warning";
    QTest::newRow("30") << 30 << "Task";
    QTest::newRow("40") << 40 << "Info";
    QTest::newRow("50") << 50 << "Side Effect";
    // Orders 35, -1 and 0 match no standard type, so their expected name is empty.
    QTest::newRow("35") << 35 << "";
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("0") << 0 << "";
}

void TstNoticeTypesCore::fromKind()
{
    QFETCH(int, order);
    QFETCH(QString, name);
    const VxNoticeType& type = VxNoticeType::fromKind(order);
    QCOMPARE(type.name(), name);
    // An unknown order gives back a type whose order is -1, not the order asked for; e.g. row "35"
    // expects -1, the same as a default-constructed type.
    QCOMPARE(type.order(), name.isEmpty() ? -1 : order);
}

void TstNoticeTypesCore::emptyType()
{
    const VxNoticeType empty;
    QCOMPARE(empty.order(), -1);
    QVERIFY(empty.name().isEmpty());
    QVERIFY(empty.pluralName().isEmpty());
    // Unlike the standard types, the default type has no image tag at all, not even an empty one.
    QVERIFY(empty.iconHtml().isEmpty());
    QVERIFY(empty.icon().isNull());
}

void TstNoticeTypesCore::equalityIgnoresPluralAndIcon()
{
    // samePlural differs from Error only in its plural name, and otherName only in its name.
    const VxNoticeType samePlural(10, QStringLiteral("Error"), QStringLiteral("Oops"), QIcon());
    const VxNoticeType otherName(10, QStringLiteral("Fault"), QStringLiteral("Errors"), QIcon());
    // Equality compares order and name: "Oops" instead of "Errors" still compares equal.
    QVERIFY(samePlural == policyErrorNoticeType());
    QVERIFY(otherName != policyErrorNoticeType());
    // Less-than looks at the order alone, so the two are equivalent for sorting.
    QVERIFY(!(otherName < policyErrorNoticeType()) && !(policyErrorNoticeType() < otherName));
    // Order 10 sorts before order 20.
    QVERIFY(policyErrorNoticeType() < VxNoticeType::warning());
}

void TstNoticeTypesCore::travelsInVariant()
{
    // The type must be registered under its fully qualified name for the name lookup to return the
    // same id.
    QCOMPARE(QMetaType::type("nimbar::config_toolkit::VxNoticeType"), qMetaTypeId<VxNoticeType>());
    const QVariant variant = QVariant::fromValue(VxNoticeType::task());
    // The copy held in the variant keeps its plural name as well as its order.
    QCOMPARE(variant.value<VxNoticeType>().pluralName(), QStringLiteral("Tasks"));
}

QTEST_GUILESS_MAIN(TstNoticeTypesCore)
#include "tst_noticetypes_core.moc"
