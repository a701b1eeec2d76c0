// The template file of a BSP template asset: every message of the reader,
// the selection for a device, file lists, paths that would lead out of
// their folder, and the inputs the fuzzer kept.

#include "projects/bsp/templatejson.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

using Files = QMap<QString, QByteArray>;

// A leaf selected by "family", with a question set of each kind.
const QByteArray kTemplate = R"({"opt":{"props":{
  "TemplateData":{"udd_key":"family",
    "F1":{"files":"f1.lst","files_init":["init.lst"],"deps":["base","none"],"components":["comp"],"defines":["defs"]},
    "F2":{"udd_key":"core","M4":{"files":[]}}},
  "dependency_sets":{"base":["deps/a.nbkx","deps/b.nbkx"]},
  "component_sets":{"comp":[{"display":"Radio","description":"d","required":true,
    "options":[{"name":"RA","display":"A","files":"ra.lst","default":true},{"name":"RB","display":"B"}]}]},
  "define_sets":{"defs":[{"display":"Clock","options":[{"define":"CLK","value":"48"}]}]}}}})";

// Builds a text from the hash that does not depend on QHash order: each entry becomes "key=value",
// the entries are sorted and joined by single spaces. For example {"d":"c","b":"a"} gives "b=a
// d=c", and an empty hash gives an empty string.
QString hashText(const QHash<QString, QString>& hash)
{
    QStringList entries;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        entries << it.key() + QLatin1Char('=') + it.value();
    entries.sort();
    return entries.join(QLatin1Char(' '));
}

} // namespace

// Tests the template reader through files written to a temporary folder. Most functions are
// data-driven, so one row states one input and the exact message or result the reader must give.
class tst_TemplateJson : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so every row writes
    // into a folder of its own.
    void init();

    void messages_data();
    void messages();
    void syntaxErrorPosition_data();
    void syntaxErrorPosition();
    void evaluatesTheSelectedLeaf();
    void optWithoutPropsIsTheTemplate();
    void fileLists_data();
    void fileLists();
    void keptFuzzInputs();

private:
    // Writes each entry of the map as a file under the current temporary folder and returns the
    // path that props.json has there.
    QString write(const Files& files) const;
    // Replaced in init; the previous QTemporaryDir is destroyed at that point and so removes its
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Creates a new temporary folder, so files and links made by one row do not remain for the next
// row.
void tst_TemplateJson::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Keys are paths relative to the temporary folder. The returned path points to props.json even
// when the map has no such entry, so the reader can be pointed at a file that does not exist.
QString tst_TemplateJson::write(const Files& files) const
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString path = m_dir->filePath(it.key());
        // Creates the parent folders so that a key with a subfolder can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write is a failure too. qFatal stops the whole test program, because later
        // checks would be meaningless without the input.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return m_dir->filePath(QStringLiteral("props.json"));
}

void tst_TemplateJson::messages_data()
{
    QTest::addColumn<QByteArray>("json");
    // Both placeholders are filled in messages(), because the temporary path is only known at run
    // time.
    QTest::addColumn<QString>("message"); // %1 the template file, %2 its folder

    // A null array makes messages() skip writing, so the file is missing. An empty but present
    // file is a different case.
    QTest::newRow("no file") << QByteArray() << "Cannot open file %1.";
    QTest::newRow("array") << QByteArray("[]") << "Expected JSON object.";
    QTest::newRow("no TemplateData") << QByteArray(R"({"opt":{"props":{}}})")
                                     << "Template JSON did not contain TemplateData section";
    QTest::newRow("opt not an object") << QByteArray(R"({"opt":3})") << "opt: expected object but found double";
    // Rows from here on put TemplateData at the top level with no "opt". Each one is expected to
    // reach its own type check rather than fail on the missing wrapper.
    QTest::newRow("udd_key a number") << QByteArray(R"({"TemplateData":{"udd_key":3}})")
                                      << "udd_key: expected string but found double";
    QTest::newRow("child not an object") << QByteArray(R"({"TemplateData":{"udd_key":"f","F1":[]}})")
                                         << "F1: expected object but found array";
    QTest::newRow("files a number") << QByteArray(R"({"TemplateData":{"files":1}})")
                                    << "files: expected array but found double";
    QTest::newRow("files with a null") << QByteArray(R"({"TemplateData":{"files":["a",null]}})")
                                       << "files: expected string but found null";
    // A member that is absent is reported as "undefined".
    QTest::newRow("question without options")
        << QByteArray(R"({"TemplateData":{},"component_sets":{"c":[{"display":"Q"}]}})")
        << "options: expected array but found undefined";
    QTest::newRow("set not an array") << QByteArray(R"({"TemplateData":{},"define_sets":{"d":{}}})")
                                      << "d: expected array but found object";
    QTest::newRow("component option without display")
        << QByteArray(R"({"TemplateData":{},"component_sets":{"c":[{"display":"Q","options":[{"name":"A"}]}]}})")
        << "display: expected string but found undefined";
    QTest::newRow("define option without value")
        << QByteArray(R"({"TemplateData":{},"define_sets":{"d":[{"display":"Q","options":[{"define":"A"}]}]}})")
        << "value: expected string but found undefined";
    QTest::newRow("default not a bool")
        << QByteArray(
               R"({"TemplateData":{},"define_sets":{"d":[{"display":"Q","options":[{"define":"A","value":"1","default":"yes"}]}]}})")
        << "default: expected bool but found string";
    // A file list named by an option is looked up in the template's own folder, which is %2.
    QTest::newRow("missing file list")
        << QByteArray(R"({"TemplateData":{},"component_sets":{"c":[{"display":"Q","options":[{"name":"A","display":"A","files":"gone.lst"}]}]}})")
        << "Cannot open file %2/gone.lst.";
    QTest::newRow("repeated member") << QByteArray("{\"TemplateData\":{},\n \"TemplateData\":{}}")
                                     << "%1:2:2: duplicate member 'TemplateData'";
    // The set is a single string here rather than an array, and it must still be rejected for its
    // path.
    QTest::newRow("dependency outside the template")
        << QByteArray(R"({"TemplateData":{},"dependency_sets":{"s":"../x.nbkx"}})")
        << "%1 names the path '../x.nbkx', which leads outside its folder.";
    QTest::newRow("absolute dependency")
        << QByteArray(R"({"TemplateData":{},"dependency_sets":{"s":["/etc/x.nbkx"]}})")
        << "%1 names the path '/etc/x.nbkx', which leads outside its folder.";
}

void tst_TemplateJson::messages()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);

    // For the "no file" row nothing is written, and the reader is pointed at the path that would
    // have been used.
    const QString path = json.isNull() ? m_dir->filePath(QStringLiteral("props.json")) : write({{"props.json", json}});
    try {
        TemplateJson parsed(path);
        QFAIL("no error");
    } catch (const std::runtime_error& error) {
        // Compares the whole message text, so a change to the wording or punctuation fails the
        // row.
        QCOMPARE(QString::fromUtf8(error.what()), QString(message).replace("%1", path).replace("%2", m_dir->path()));
    }
}

void tst_TemplateJson::syntaxErrorPosition_data()
{
    QTest::addColumn<QByteArray>("json");
    // For a value of 0 or more, parseMessage is called directly on that byte offset, and no file
    // is involved.
    QTest::addColumn<int>("offset"); // -1: parse the text and take the parser's offset
    QTest::addColumn<QString>("message");

    const QByteArray text = "{\n\"a\": 1,\n}";
    QTest::newRow("first character of line 3") << text << 10 << "p.json:3:1: x";
    QTest::newRow("on a line break: the next line") << text << 9 << "p.json:3:1: x";
    QTest::newRow("inside line 2") << text << 6 << "p.json:2:5: x";
    QTest::newRow("at the start") << text << 0 << "p.json:1:1: x";
    // The parser's offset lies after the character it stopped at.
    QTest::newRow("parsed") << text << -1 << "%1:3:2: object is missing after a comma";
    // The parser stops at '1' (byte 5) and reports byte 6, which becomes column 7.
    QTest::newRow("parsed, line 1") << QByteArray("{\"a\" 1}") << -1 << "%1:1:7: missing name separator";
}

void tst_TemplateJson::syntaxErrorPosition()
{
    QFETCH(QByteArray, json);
    QFETCH(int, offset);
    QFETCH(QString, message);

    // Rows with a fixed offset check only the conversion from offset to line and column.
    if (offset >= 0) {
        QCOMPARE(TemplateJson::parseMessage(QStringLiteral("p.json"), json, offset, QStringLiteral("x")), message);
        return;
    }
    const QString path = write({{"props.json", json}});
    try {
        TemplateJson parsed(path);
        QFAIL("no error");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QString(message).replace("%1", path));
    }
}

void tst_TemplateJson::evaluatesTheSelectedLeaf()
{
    // The f1.lst text covers the line rules. A "#" line and a blank line are skipped, blanks
    // around the whole line are dropped, a third field after a second ':' is ignored, and a
    // repeated identical line is allowed.
    const QString path = write({{"props.json", kTemplate},
                                {"f1.lst", "# kit files\n  src/kit.c:kit.c  \n\nsrc/a.h:inc/a.h:ignored\nsrc/kit.c:kit.c\n"},
                                {"init.lst", "src/bsp.mk:bsp.mk\n"},
                                {"ra.lst", "src/ra.c:radio.c\n"}});
    const TemplateJson parsed(path);
    // The template's folder is the folder that holds props.json.
    QCOMPARE(parsed.folder().absolutePath(), QDir(m_dir->path()).absolutePath());

    // The "other" parameter is not named by any udd_key, so it has no effect. The deps name "none"
    // has no entry in dependency_sets and adds nothing.
    const TemplateJson::Result result = parsed.evaluate({{"family", "F1"}, {"other", "x"}});
    // File maps are keyed by destination, and each value is the source.
    QCOMPARE(hashText(result.files), QStringLiteral("inc/a.h=src/a.h kit.c=src/kit.c"));
    QCOMPARE(hashText(result.filesInit), QStringLiteral("bsp.mk=src/bsp.mk"));
    QCOMPARE(result.deps, QStringList({"deps/a.nbkx", "deps/b.nbkx"}));
    QCOMPARE(result.components.size(), 1);
    const TemplateJson::Question& radio = result.components.first();
    QVERIFY(radio.isComponent);
    QCOMPARE(radio.display, QStringLiteral("Radio"));
    QVERIFY(radio.required);
    QCOMPARE(radio.options.size(), 2);
    QCOMPARE(radio.options.at(0).name, QStringLiteral("RA"));
    QVERIFY(radio.options.at(0).isDefault);
    // Each option carries its own file list. RB names none, so it has no files.
    QCOMPARE(hashText(radio.options.at(0).files), QStringLiteral("radio.c=src/ra.c"));
    QCOMPARE(result.defines.size(), 1);
    QVERIFY(!result.defines.first().isComponent);
    QCOMPARE(result.defines.first().options.first().name, QStringLiteral("CLK"));
    QCOMPARE(result.defines.first().options.first().value, QStringLiteral("48"));
    // Define options take their name from "define" and have no display text.
    QVERIFY(result.defines.first().options.first().display.isEmpty());

    // A nested leaf without lists selects nothing; the misses name key and value.
    QVERIFY(parsed.evaluate({{"family", "F2"}, {"core", "M4"}}).files.isEmpty());
    // Returns the error text, or an empty string when evaluate does not throw.
    const auto missing = [&](const QHash<QString, QString>& parameters) {
        try {
            parsed.evaluate(parameters);
        } catch (const std::runtime_error& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    // Each miss names the parameter the reader looked for: the top key, an unknown value, then the
    // key of the nested level.
    QCOMPARE(missing({}), QStringLiteral("Device did not contain parameter family"));
    QCOMPARE(missing({{"family", "F3"}}), QStringLiteral("Templates did not address value F3 for parameter family"));
    QCOMPARE(missing({{"family", "F2"}}), QStringLiteral("Device did not contain parameter core"));
}

void tst_TemplateJson::optWithoutPropsIsTheTemplate()
{
    // An "opt" without "props" leaves the top-level object in use as the template.
    const TemplateJson parsed(write({{"props.json", R"({"opt":{},"TemplateData":{"files_init":"i.lst"}})"},
                                     {"i.lst", "a:b\n"}}));
    // The top TemplateData has no udd_key, so evaluation needs no parameters.
    QCOMPARE(hashText(parsed.evaluate({}).filesInit), QStringLiteral("b=a"));
}

void tst_TemplateJson::fileLists_data()
{
    QTest::addColumn<QByteArray>("list");
    // Results go through hashText, so a row compares either the sorted map or the thrown message.
    QTest::addColumn<QString>("result"); // the map, or the message (%1 the list's path)

    // Only the line's outer blanks are removed. "a :b" keeps the source as "a " with its trailing
    // blank.
    QTest::newRow("blanks around the colon stay") << QByteArray("a :b\n") << "b=a ";
    // A CR before the LF is not kept in the destination.
    QTest::newRow("CRLF lines") << QByteArray("a:b\r\nc:d\r\n") << "b=a d=c";
    QTest::newRow("two sources for one destination")
        << QByteArray("a:x\nb:x\n") << "Destination x appeared multiple times with different sources.";
    // Line numbers in this message count from 1.
    QTest::newRow("line without a colon")
        << QByteArray("a:b\njust-a-name\n") << "%1:2: the line has no ':' between a source and a destination.";
    QTest::newRow("source climbing out") << QByteArray("../../etc/passwd:x\n")
                                         << "%1 names the path '../../etc/passwd', which leads outside its folder.";
    QTest::newRow("absolute destination") << QByteArray("a:/tmp/x\n")
                                          << "%1 names the path '/tmp/x', which leads outside its folder.";
    QTest::newRow("destination climbing out") << QByteArray("a:sub/../../x\n")
                                              << "%1 names the path 'sub/../../x', which leads outside its folder.";
    // An empty destination is rejected in the same way as a path that leads outside.
    QTest::newRow("empty destination") << QByteArray("a:\n") << "%1 names the path '', which leads outside its folder.";
    // "out" is a link to the system temporary folder, so "out/secret" only looks as if it stays
    // inside.
    QTest::newRow("source through a link out") << QByteArray("out/secret:x\n")
                                               << "%1 names the path 'out/secret', which leads outside its folder.";
}

void tst_TemplateJson::fileLists()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, result);

    // The link is made again for each row. This works because init gave the row a new, empty
    // folder.
    QVERIFY(QFile::link(QDir::tempPath(), m_dir->filePath(QStringLiteral("out"))));
    const QString path
        = write({{"props.json", R"({"TemplateData":{"files":"l.lst"}})"}, {"l.lst", list}});
    // Messages about lines name the list file, not props.json.
    const QString listPath = m_dir->filePath(QStringLiteral("l.lst"));
    QString found;
    try {
        // Both the results and the errors end up in one string, so one comparison covers both
        // kinds of row.
        found = hashText(TemplateJson(path).evaluate({}).files);
    } catch (const std::runtime_error& error) {
        found = QString::fromUtf8(error.what());
    }
    QCOMPARE(found, QString(result).replace("%1", listPath));
}

// Only checks that each stored input ends normally or with std::runtime_error. No result is
// compared.
void tst_TemplateJson::keptFuzzInputs()
{
    // Each kept input: "props.json", two file lists and a parameter value, split at the byte 0x1E.
    QDirIterator inputs(QStringLiteral(SENTREL_TEST_DATA_DIR "/templatejson"), {QStringLiteral("*.input")});
    while (inputs.hasNext()) {
        QFile file(inputs.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // When an input has fewer than four parts, value() gives an empty array for the missing
        // ones.
        const QList<QByteArray> parts = file.readAll().split('\x1e');
        // All three files are written on every pass, so nothing from an earlier input stays in the
        // shared folder.
        const QString path = write(
            {{"props.json", parts.value(0)}, {"a.lst", parts.value(1)}, {"b.lst", parts.value(2)}});
        try {
            // The parameter key is always "p", and the last part gives its value.
            TemplateJson(path).evaluate({{"p", QString::fromUtf8(parts.value(3))}});
        } catch (const std::runtime_error&) {
        }
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_TemplateJson)
#include "tst_templatejson.moc"
