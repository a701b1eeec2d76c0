// Capability sets and the capabilities manifest: matching, texts, generations
// and equality of the sets; reading, refusing and writing the manifest.

#include "manifests/capabilitiesconsumer.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/capabilitiesprovider.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

CapabilityDef definition(const QString& token, const QStringList& types)
{
    return CapabilityDef {token + QStringLiteral(" name"), token, QStringLiteral("cat"), QStringLiteral("desc"), types};
}

QStringList errorTexts(const QueryAPIErrorList& errors)
{
    QStringList out;
    for (const QueryAPIError& error : errors)
        out.append(QueryAPIError::typeName(error.type()) + QLatin1Char(' ') + QString::fromUtf8(error.what()));
    return out;
}

} // namespace

class TestCapabilitySets : public QObject
{
    Q_OBJECT

private slots:
    void match_data();
    void match();
    void texts_data();
    void texts();
    void equality();
    void invalidTokens();
    void readManifest_data();
    void readManifest();
    void writeSortsByToken();
    void keptInputsReplay();
};

void TestCapabilitySets::match_data()
{
    // Each row runs against the four definitions built in match(): "a" for kit, "e" for chip, and
    // "f" twice, first for chip and then for board and kit. An empty type list filters nothing.
    // With the kit filter, a term counts only when a definition of its token lists "kit". So "[c,
    // d]", which has no definition, and "e", which is chip only, are skipped and the requirement
    // holds.
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("provided");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<bool>("expected");

    const QStringList none;
    QTest::newRow("empty requirement") << QString() << QString() << none << true;
    QTest::newRow("empty requirement, anything provided") << QString() << "x" << none << true;
    QTest::newRow("any-of and name met") << "[a, b] c"
                                         << "b c" << none << true;
    QTest::newRow("plain name missing") << "[a, b] c"
                                        << "b" << none << false;
    // A provided "a,b" is not split at its comma, so it meets neither member of the group "[a,
    // b]".
    QTest::newRow("group term is literal") << "[a, b]"
                                           << "a,b" << none << false;
    // These two rows expect an empty provided set to fail any non-empty requirement, even when the
    // kit filter would skip its only term "zz".
    QTest::newRow("nothing provided") << "a" << QString() << none << false;
    QTest::newRow("filter skips all, nothing provided") << "zz" << QString() << QStringList {"kit"} << false;
    QTest::newRow("applicable alternative missing") << "[a, b]"
                                                    << "x" << QStringList {"kit"} << false;
    QTest::newRow("no definition: skipped") << "[c, d]"
                                            << "x" << QStringList {"kit"} << true;
    QTest::newRow("wrong type: skipped") << "e"
                                         << "x" << QStringList {"kit"} << true;
    // "f" is judged by its second definition (board, kit), which passes the filter, so the missing
    // "f" fails; the first definition (chip) alone would have let it be skipped.
    QTest::newRow("last definition of a token counts") << "f"
                                                       << "x" << QStringList {"kit"} << false;
}

void TestCapabilitySets::match()
{
    QFETCH(QString, required);
    QFETCH(QString, provided);
    QFETCH(QStringList, types);
    QFETCH(bool, expected);

    // Two definitions share the token "f" on purpose; the last one decides.
    const QVector<CapabilityDef> definitions {definition("a", {"kit"}), definition("e", {"chip"}),
                                              definition("f", {"chip"}), definition("f", {"board", "kit"})};
    const CapabilitiesConsumer consumer({required});
    const CapabilitiesProvider provider({provided});
    // Matching must give the same answer from both sides, consumer against provider and provider
    // against consumer.
    QCOMPARE(consumer.match(provider, types, definitions), expected);
    QCOMPARE(provider.match(consumer, types, definitions), expected);
}

void TestCapabilitySets::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("consumer");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QVector<int>>("generations");

    // The consumer text sorts its terms by character code, so "A" comes before "a", and shows each
    // term in brackets with group members joined by bare commas. The provider text flattens groups
    // into single tokens.
    QTest::newRow("sorted, capitals first") << "z A [a, b]"
                                            << "Required capabilities: [A],[a,b],[z]"
                                            << "Provided capabilities: A,a,b,z" << QVector<int>();
    QTest::newRow("empty") << ""
                           << "Required capabilities: "
                           << "Provided capabilities: " << QVector<int>();
    // Only tokens that begin with "bsp_gen" followed by digits give a generation. Here bsp_gen3
    // and bsp_gen4 give {3, 4}, the second bsp_gen4 adds nothing, and xbsp_gen5 and the bare
    // bsp_gen give none. The provider text still keeps bsp_gen4 twice.
    QTest::newRow("generations") << "[bsp_gen3, bsp_gen4] bsp_gen4 xbsp_gen5 bsp_gen"
                                 << "Required capabilities: [bsp_gen],[bsp_gen3,bsp_gen4],[bsp_gen4],[xbsp_gen5]"
                                 << "Provided capabilities: bsp_gen,bsp_gen3,bsp_gen4,bsp_gen4,xbsp_gen5"
                                 << QVector<int> {3, 4};
    // A number too large for an int gives no generation, while bsp_gen2 in the same text still
    // gives 2.
    QTest::newRow("number past int") << "bsp_gen99999999999999999999 bsp_gen2"
                                     << "Required capabilities: [bsp_gen2],[bsp_gen99999999999999999999]"
                                     << "Provided capabilities: bsp_gen2,bsp_gen99999999999999999999"
                                     << QVector<int> {2};
}

void TestCapabilitySets::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, consumer);
    QFETCH(QString, provider);
    QFETCH(QVector<int>, generations);

    // The same text feeds both kinds of set, so each row checks both renderings and that both
    // report the same generations.
    const CapabilitiesConsumer required({text});
    const CapabilitiesProvider provided({text});
    QCOMPARE(required.text(), consumer);
    QCOMPARE(provided.text(), provider);
    QCOMPARE(required.bspGenerations(), generations);
    QCOMPARE(provided.bspGenerations(), generations);
    // hasAny is expected to be true just when the text held a term; the "empty" row gives false.
    QCOMPARE(required.hasAny(), !text.isEmpty());
}

void TestCapabilitySets::equality()
{
    // Providers built from differently split strings are equal when their tokens are, here x, y
    // and z. A consumer with the same three tokens is unequal to them in both directions.
    const CapabilitiesProvider first({"x y", "z"});
    const CapabilitiesProvider second({"z y", "x"});
    const CapabilitiesConsumer consumer({"x y z"});
    QVERIFY(first.equals(second));
    QVERIFY(!first.equals(consumer));
    QVERIFY(!consumer.equals(first));
    QVERIFY(CapabilitiesConsumer().equals(emptyCapabilitiesConsumer()));
    // Neither an empty list nor a list of empty strings makes a requirement. A consumer of one
    // empty string matches the empty provider with no type filter and no definitions.
    QVERIFY(!CapabilitiesConsumer(QVector<QString>()).hasAny());
    QVERIFY(!CapabilitiesConsumer({QString(), QString()}).hasAny());
    QVERIFY(CapabilitiesConsumer({QString()}).match(emptyCapabilitiesProvider(), {}, {}));
}

void TestCapabilitySets::invalidTokens()
{
    // Invalid tokens are listed in the order met, duplicates kept: "9a" from each string and "b-c"
    // from the group. required() is expected to return just the plain names "good" and "ok".
    const CapabilitiesConsumer consumer({"9a good", "[9a, b-c] ok"});
    QCOMPARE(consumer.invalidTokens(), (QStringList {"9a", "9a", "b-c"}));
    QCOMPARE(consumer.required(), (QSet<QString> {"good", "ok"}));
}

void TestCapabilitySets::readManifest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("errors");

    // A complete, valid element; rows splice it after a bad element to show that reading goes on
    // past it.
    const QByteArray good = R"({"name":"UART","token":"uart","category":"c","description":"d","types":["kit"]})";
    // The number in "caps.json(n)" is the byte offset of the error. In the duplicate-member row,
    // 41 is where the second "token" key begins. In the escape row, 26 is the backslash. In the
    // last row, 19 is where the second "capabilities" begins. Documents that fail to parse yield
    // no definitions at all.
    QTest::newRow("empty document") << QByteArray() << QStringList()
                                    << QStringList {"ERROR caps.json(0): illegal value"};
    QTest::newRow("top level array") << QByteArray("[]") << QStringList()
                                     << QStringList {"ERROR caps.json: expected JSON object"};
    QTest::newRow("no capabilities array")
        << QByteArray(R"({"capabilities":{}})") << QStringList()
        << QStringList {"ERROR In file 'caps.json' at /capabilities expected JSON array"};
    // The non-object element is reported and left out, while "uart" after it is still read.
    QTest::newRow("element not an object")
        << QByteArray("{\"capabilities\":[1, " + good + "]}") << QStringList {"uart"}
        << QStringList {"ERROR In file 'caps.json' at '/capabilities/0' expected JSON object"};
    // One element can give several errors: the empty name is refused like a non-string one, and
    // the numeric category is reported as well. The element is dropped and only "uart" remains.
    QTest::newRow("empty name and numeric category")
        << QByteArray(R"({"capabilities":[{"name":"","token":"a","category":3,"description":"d","types":[]},)" + good
                      + "]}")
        << QStringList {"uart"}
        << QStringList {"ERROR In file 'caps.json' at '/capabilities/0' expected string property 'name'",
                        "ERROR In file 'caps.json' at '/capabilities/0' expected string property 'category'"};
    // Tokens that begin with a digit, hold a hyphen or are empty all get the same error, pointed
    // at the element's "/token".
    QTest::newRow("token not an identifier")
        << QByteArray(R"({"capabilities":[{"name":"n","token":"9lives","category":"","description":"","types":[]},
                                          {"name":"n","token":"a-b","category":"","description":"","types":[]},
                                          {"name":"n","token":"","category":"","description":"","types":[]}]})")
        << QStringList()
        << QStringList {
               "ERROR In file 'caps.json' at '/capabilities/0/token' token name is not a valid identifier name",
               "ERROR In file 'caps.json' at '/capabilities/1/token' token name is not a valid identifier name",
               "ERROR In file 'caps.json' at '/capabilities/2/token' token name is not a valid identifier name"};
    // The second "uart" is dropped with a warning rather than an error, so exactly one definition
    // comes back.
    QTest::newRow("duplicate token")
        << QByteArray("{\"capabilities\":[" + good + "," + good + "]}") << QStringList {"uart"}
        << QStringList {"WARNING In file 'caps.json' at '/capabilities/1' discarded duplicate 'token'"};
    // One non-string entry in "types" refuses the whole element, the valid "a" included.
    QTest::newRow("number in types")
        << QByteArray(R"({"capabilities":[{"name":"n","token":"t","category":"","description":"","types":["a",4]}]})")
        << QStringList()
        << QStringList {"ERROR In file 'caps.json' at '/capabilities/0' expected string in type array but got ''"};
    QTest::newRow("types missing")
        << QByteArray(R"({"capabilities":[{"name":"n","token":"t","category":"","description":""}]})") << QStringList()
        << QStringList {"ERROR In file 'caps.json' at '/capabilities/0' expected array 'types'"};
    // Refused before Qt parses it: its parser would keep one value and leak the other.
    QTest::newRow("duplicate member") << QByteArray(
        R"({"capabilities":[{"name":"n","token":"t","token":"u","category":"","description":"","types":[]}]})")
                                      << QStringList() << QStringList {"ERROR caps.json(41): duplicate member 'token'"};
    QTest::newRow("backslash before a non-ASCII byte")
        << QByteArray("{\"capabilities\":[{\"name\":\"\\\xc3\xa9\"}]}") << QStringList()
        << QStringList {"ERROR caps.json(26): illegal escape sequence"};
    QTest::newRow("duplicate member holding an array")
        << QByteArray(R"({"capabilities":[],"capabilities":[{"a":[1]}]})") << QStringList()
        << QStringList {"ERROR caps.json(19): duplicate member 'capabilities'"};
}

void TestCapabilitySets::readManifest()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, errors);

    QueryAPIErrorList list;
    QStringList read;
    // Only the tokens are kept, in the order the reader returns the definitions.
    for (const CapabilityDef& definition : readCapabilitiesManifest(json, QStringLiteral("caps.json"), &list))
        read.append(definition.token);
    QCOMPARE(read, tokens);
    QCOMPARE(errorTexts(list), errors);
}

void TestCapabilitySets::writeSortsByToken()
{
    const QVector<CapabilityDef> definitions {definition("b", {"kit"}), definition("a", {}),
                                              definition("c", {"x", "y"})};
    const QByteArray written = writeCapabilitiesManifest(definitions);
    // The writer emits each object's keys in alphabetical order, indented by twelve spaces, so
    // "category", "description" and "name" of "a" appear as one run.
    QVERIFY(written.contains("            \"category\": \"cat\",\n            \"description\": \"desc\",\n"
                             "            \"name\": \"a name\""));

    QueryAPIErrorList errors;
    const QVector<CapabilityDef> read = readCapabilitiesManifest(written, QStringLiteral("w.json"), &errors);
    QVERIFY(errors.isEmpty());
    // Definitions come back ordered by token (a, b, c) whatever order they were written in, and
    // with no errors. Every field equals its input, including the empty and two-entry type lists.
    QCOMPARE(read, (QVector<CapabilityDef> {definitions[1], definitions[0], definitions[2]}));
}

void TestCapabilitySets::keptInputsReplay()
{
    // Inputs the fuzzer kept: each must read without fault, whatever it yields.
    const QDir data(QStringLiteral(SENTREL_TEST_DATA_DIR));
    // Each file named fuzz-capabilities-* is read with its own name as the source for messages.
    // Errors are allowed, but every definition returned must carry a token; an empty folder runs
    // no checks.
    for (const QString& name : data.entryList({"fuzz-capabilities-*"}, QDir::Files)) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QueryAPIErrorList errors;
        const QVector<CapabilityDef> read = readCapabilitiesManifest(file.readAll(), name, &errors);
        for (const CapabilityDef& definition : read)
            QVERIFY(!definition.token.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCapabilitySets)
#include "tst_capabilitysets.moc"
