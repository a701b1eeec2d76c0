// "bsp.mk" as the BSP model reads and writes it: the line grammar, nesting,
// the additive and device rules, variable edits byte for byte on disk, line
// endings and encodings, failed writes, and the inputs the fuzzer kept.

#include "bspfixture.h"

#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/unprivileged.h"

#include <QDirIterator>
#include <QtTest>

using namespace bsptest;

// Tests how BSPDataModel parses, checks and edits bsp.mk; init gives each test a new model over a
// new temporary folder.
class tst_BspMakefile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void grammar_data();
    void grammar();
    void edits_data();
    void edits();
    void refusedValues_data();
    void refusedValues();
    void readersNeedALoadedBsp();
    void fullDiskKeepsTheOldMakefile();
    void readOnlyFolderKeepsTheOldMakefile();
    void filesLeadingOutOfTheBsp_data();
    void filesLeadingOutOfTheBsp();
    void keptFuzzInputs();

private:
    // A BSP folder "TARGET_KIT" holding `makefile`, loaded into a new model.
    bool load(const QByteArray& makefile);
    // The makefile the model loads and writes, at the top of the BSP folder.
    QString makefilePath() const { return m_folder + QStringLiteral("/bsp.mk"); }
    // Renders all parsed assignments as one string, so a whole parse is compared in a single
    // QCOMPARE.
    QString dump() const;

    // Built once in initTestCase and shared by all tests; each model is given a pointer to its
    // env.
    std::unique_ptr<BspInstallation> m_installation;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The BSP folder; its name begins with TARGET_, the prefix loadBsp checks.
    QString m_folder;
    // Declared before m_model, so the model, which holds a pointer to this list, is destroyed
    // first.
    QueryAPIErrorList m_errors;
    std::unique_ptr<BSPDataModel> m_model;
};

// Runs once, before the first test.
void tst_BspMakefile::initTestCase()
{
    m_installation = std::make_unique<BspInstallation>();
}

void tst_BspMakefile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The temporary folder's path is resolved first; expected error texts and link checks are
    // built from m_folder.
    m_folder = QDir(m_dir->path()).canonicalPath() + QStringLiteral("/TARGET_KIT");
    // Cleared, not replaced, because the model keeps its address.
    m_errors.clear();
    // init also runs from keptFuzzInputs for each input, which gives every input a new folder and
    // model.
    m_model = std::make_unique<BSPDataModel>(&m_errors, &m_installation->env);
}

// Also writes an empty JSON object as props.json, since loadBsp reads that file too, then returns
// loadBsp's result.
bool tst_BspMakefile::load(const QByteArray& makefile)
{
    writeBytes(makefilePath(), makefile);
    writeBytes(m_folder + QStringLiteral("/props.json"), "{}");
    return m_model->loadBsp(QDir(m_folder), QString(), QString());
}

// Each entry holds the name, the zero-based line, "c" for a line inside an if block, the operator
// text as parsed, and the values joined with '|'. For "DEVICE:=A" on the first line that is
// "DEVICE@0[:=]A". Entries follow the order of makefileAssignments, which in every row is sorted
// by name.
QString tst_BspMakefile::dump() const
{
    QStringList entries;
    const auto& assignments = m_model->makefileAssignments();
    for (auto it = assignments.constBegin(); it != assignments.constEnd(); ++it) {
        // A name can have several assignments, one per line, kept in their list order.
        for (const MakefileAssignment& assignment : it.value())
            entries << QStringLiteral("%1@%2%3[%4]%5")
                           .arg(it.key())
                           .arg(assignment.line)
                           .arg(assignment.conditional ? QStringLiteral("c") : QString(), assignment.assignOperator,
                                assignment.values.join(QLatin1Char('|')));
    }
    return entries.join(QStringLiteral("; "));
}

// Each row loads a makefile and checks the result, the parse, the error and the bytes on disk
// afterwards.
void tst_BspMakefile::grammar_data()
{
    QTest::addColumn<QByteArray>("makefile");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("assignments"); // NAME@line[c][operator]values
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("written"); // the file afterwards; empty: unchanged

    // Only B, C, D and DEVICE become assignments; E, F and G stay plain text. The operator keeps
    // the blanks it was parsed with, so "C?= z" gives "?= ".
    QTest::newRow("operators") << QByteArray("DEVICE:=A\nB+=y\nC?= z\nD ::= w\nE := no\nF = no\nG += no\n") << true
                               << "B@1[+=]y; C@2[?= ]z; D@3[ ::=]|w; DEVICE@0[:=]A" << QString() << QByteArray();
    QTest::newRow("values keep empty parts")
        << QByteArray("X:= a  b \nDEVICE:=A\n") << true << "DEVICE@1[:=]A; X@0[:=]|a|b|" << QString() << QByteArray();
    // A leading tab or blanks, a '#', or a rule line keep a line from counting. Only the last
    // line, index 5 and without a final break, is an assignment.
    QTest::newRow("text lines are not assignments")
        << QByteArray("\tDEVICE:=Z\n#DEVICE:=Y\nall:\n\techo x:=1\n  V:=1\nDEVICE:=A") << true << "DEVICE@5[:=]A"
        << QString() << QByteArray();
    // Both V lines between ifdefined and endif are marked conditional; the += after endif is not.
    QTest::newRow("nesting") << QByteArray("DEVICE:=A\nifdefined X\nV:=1\nelse\nV:=2\nendif\nV+=3\n") << true
                             << "DEVICE@0[:=]A; V@2c[:=]1; V@4c[:=]2; V@6[+=]3" << QString() << QByteArray();
    QTest::newRow("additive") << QByteArray("DEVICE:=A\nV?=1\nV+= 2\n") << true << "DEVICE@0[:=]A; V@1[?=]1; V@2[+=]|2"
                              << QString() << QByteArray();
    // Two unconditional ":=" lines for V fail the load, yet both are still parsed, as the dump
    // shows.
    QTest::newRow("not additive") << QByteArray("V:=A\nV:=B\nDEVICE:=A\n") << false
                                  << "DEVICE@2[:=]A; V@0[:=]A; V@1[:=]B"
                                  << "The BSP makefile had multiple values for V that were not additive"
                                  << QByteArray();
    // With the second V line inside ifeq, the two no longer conflict.
    QTest::newRow("second one conditional") << QByteArray("V:=A\nifeq (x,y)\nV:=B\nendif\nDEVICE:=A\n") << true
                                            << "DEVICE@4[:=]A; V@0[:=]A; V@2c[:=]B" << QString() << QByteArray();
    // Two device lines pass the additive rule, not the device rule.
    QTest::newRow("two device lines")
        << QByteArray("DEVICE:=A\nDEVICE+=B\n") << false << "DEVICE@0[:=]A; DEVICE@1[+=]B"
        << "The BSP makefile must either contain MPN_LIST or have only one value for DEVICE" << QByteArray();
    // Two ifeq lines with one endif fail the count check.
    QTest::newRow("two ifeq, one endif") << QByteArray("DEVICE:=A\nifeq (a,b)\nifeq (c,d)\nendif\n") << false
                                         << "DEVICE@0[:=]A"
                                         << "The BSP makefile did not have a matching number of if/endif statements"
                                         << QByteArray();
    // An endif with no if before it also fails.
    QTest::newRow("stray endif") << QByteArray("endif\nDEVICE:=A\n") << false << "DEVICE@1[:=]A"
                                 << "The BSP makefile did not have a matching number of if/endif statements"
                                 << QByteArray();
    // "DEVICE = X" is not parsed as an assignment, so the file has no DEVICE at all.
    QTest::newRow("plain = is no device") << QByteArray("DEVICE = X\n") << false << QString()
                                          << "The BSP makefile must either contain MPN_LIST or have only one value "
                                             "for DEVICE"
                                          << QByteArray();
    // With MPN_LIST and no DEVICE, loading writes DEVICE as the first entry and ADDITIONAL_DEVICES
    // as the rest, as the file's second and third lines.
    QTest::newRow("MPN_LIST makes the device lines")
        << QByteArray("MPN_LIST:=A B C\n") << true << "ADDITIONAL_DEVICES@2[:=]B|C; DEVICE@1[:=]A; MPN_LIST@0[:=]A|B|C"
        << QString() << QByteArray("MPN_LIST:=A B C\nDEVICE:=A\nADDITIONAL_DEVICES:=B C\n");
    // Rewriting DEVICE drops the blank before A, and the CRLF line endings stay.
    QTest::newRow("blank device value with MPN_LIST")
        << QByteArray("MPN_LIST:=A\r\nDEVICE:= A\r\n") << true << "DEVICE@1[:=]A; MPN_LIST@0[:=]A" << QString()
        << QByteArray("MPN_LIST:=A\r\nDEVICE:=A\r\n");
}

// An empty written column means loading must leave the file byte for byte unchanged.
void tst_BspMakefile::grammar()
{
    QFETCH(QByteArray, makefile);
    QFETCH(bool, loaded);
    QFETCH(QString, assignments);
    QFETCH(QString, error);
    QFETCH(QByteArray, written);

    QCOMPARE(load(makefile), loaded);
    QCOMPARE(dump(), assignments);
    QCOMPARE(typedErrorTexts(m_errors), error.isEmpty() ? QStringList() : QStringList {"ERROR:" + error});
    QCOMPARE(readFileBytes(makefilePath()), written.isEmpty() ? makefile : written);
}

// Each row loads a makefile, applies the steps in order, then compares the file on disk.
void tst_BspMakefile::edits_data()
{
    QTest::addColumn<QByteArray>("makefile");
    QTest::addColumn<QStringList>("steps"); // "set NAME values…", "append NAME values…", "map NAME=v,…", "write"
    QTest::addColumn<QByteArray>("written");

    // Setting no values removes every BSP_DEFINES line, the += one included, and the later lines
    // move up; LAST is then found at its new line.
    QTest::newRow("removal shifts later lines")
        << QByteArray("DEVICE:=A\nBSP_DEFINES:=X\nOTHER:=1\nBSP_DEFINES+=Y\nLAST:=2\n")
        << QStringList {"set BSP_DEFINES", "set LAST 3"} << QByteArray("DEVICE:=A\nOTHER:=1\nLAST:=3\n");
    // c already stands on the += line, so it stays there; a and b go, and the new d takes their
    // place on the first line.
    QTest::newRow("kept values and the leftover") << QByteArray("DEVICE:=A\nV:=a b\nV+=c\n")
                                                  << QStringList {"set V c d"} << QByteArray("DEVICE:=A\nV:=d\nV+=c\n");
    // One "a" is kept for the one given and the second is dropped; b's line is left as an empty
    // "V+=".
    QTest::newRow("a value twice in the line, once given")
        << QByteArray("DEVICE:=A\nV:=a a\nV+=b\n") << QStringList {"set V a"} << QByteArray("DEVICE:=A\nV:=a\nV+=\n");
    // The first set adds a line at the end; the second rewrites that same line rather than adding
    // another.
    QTest::newRow("new variable, then a second value")
        << QByteArray("DEVICE:=A\n") << QStringList {"set BSP_COMPONENTS A", "set BSP_COMPONENTS A B"}
        << QByteArray("DEVICE:=A\nBSP_COMPONENTS:=A B\n");
    // Appending keeps the blank after ":=", and only the write step puts the result on disk.
    QTest::newRow("append after a blank") << QByteArray("X:= a\nDEVICE:=A\n") << QStringList {"append X b", "write"}
                                          << QByteArray("X:= a b\nDEVICE:=A\n");
    // With every W line inside an if block, the appended value goes onto the first.
    QTest::newRow("all assignments conditional")
        << QByteArray("DEVICE:=A\nifeq (x,y)\nW:=1\nendif\nifeq (x,z)\nW:=2\nendif\n")
        << QStringList {"append W 3", "write"}
        << QByteArray("DEVICE:=A\nifeq (x,y)\nW:=1 3\nendif\nifeq (x,z)\nW:=2\nendif\n");
    QTest::newRow("CRLF kept") << QByteArray("DEVICE:=A\r\nX:=1\r\n") << QStringList {"set X 2"}
                               << QByteArray("DEVICE:=A\r\nX:=2\r\n");
    // The missing last break is added in the file's own CRLF style.
    QTest::newRow("CRLF, no final break")
        << QByteArray("DEVICE:=A\r\nX:=1") << QStringList {"set X 2"} << QByteArray("DEVICE:=A\r\nX:=2\r\n");
    // Without a line break in the file the lines are still separated.
    QTest::newRow("one line without a break")
        << QByteArray("DEVICE:=A") << QStringList {"set X 1"} << QByteArray("DEVICE:=A\nX:=1\n");
    // "Å" in UTF-8 holds the byte 0x85, a line break to a Latin-1 search.
    QTest::newRow("UTF-8 with a byte 0x85")
        << QByteArray("# \xc3\x85 kit\nDEVICE:=A\n") << QStringList {"set X \xc3\xa9"}
        << QByteArray("# \xc3\x85 kit\nDEVICE:=A\nX:=\xc3\xa9\n");
    // The CR has no LF after it, so it is no line break; the first break is LF, and the new line
    // ends with LF.
    QTest::newRow("lone CR before the first break")
        << QByteArray("# a\rb\nDEVICE:=A\n") << QStringList {"set X 1"} << QByteArray("# a\rb\nDEVICE:=A\nX:=1\n");
    // Bytes that are not valid UTF-8 are written back unchanged.
    QTest::newRow("Latin-1 bytes come back") << QByteArray("# \xe9t\xe9\nDEVICE:=A\n") << QStringList {"set X 1"}
                                             << QByteArray("# \xe9t\xe9\nDEVICE:=A\nX:=1\n");
    // Values the file holds for the variable go back as they were, beside checked new ones.
    QTest::newRow("held expansion kept beside a new value")
        << QByteArray("DEVICE:=A\nBSP_DEFINES:=CLK_FAST $(EXTRA_DEFINES)\n")
        << QStringList {"set BSP_DEFINES CLK_FAST $(EXTRA_DEFINES) NEW_DEFINE"}
        << QByteArray("DEVICE:=A\nBSP_DEFINES:=CLK_FAST $(EXTRA_DEFINES) NEW_DEFINE\n");
    // $(Y) is allowed because the file holds it for V on the conditional line; the appended values
    // go onto the first, unconditional line.
    QTest::newRow("held expansion appended again")
        << QByteArray("DEVICE:=A\nV:=$(X)\nifeq (a,b)\nV+=$(Y)\nendif\n") << QStringList {"append V $(Y) z", "write"}
        << QByteArray("DEVICE:=A\nV:=$(X) $(Y) z\nifeq (a,b)\nV+=$(Y)\nendif\n");
    // Each variable keeps only its own held expansion, written before the new value.
    QTest::newRow("map: held values of each variable")
        << QByteArray("DEVICE:=A\nBSP_DEFINES:=$(D)\nBSP_COMPONENTS:=$(C)\n")
        << QStringList {"map BSP_COMPONENTS=$(C),R BSP_DEFINES=$(D),N"}
        << QByteArray("DEVICE:=A\nBSP_DEFINES:=$(D) N\nBSP_COMPONENTS:=$(C) R\n");
    // As for make, a byte order mark is part of the first line.
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfZ:=1\nDEVICE:=A\n") << QStringList {"set Z 2"}
                                          << QByteArray("\xef\xbb\xbfZ:=1\nDEVICE:=A\nZ:=2\n");
}

// Steps are split on blanks into an action, a name, then values, so "set BSP_DEFINES" passes an
// empty list. set and map write at once; append waits for a write step.
void tst_BspMakefile::edits()
{
    QFETCH(QByteArray, makefile);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, written);

    QVERIFY(load(makefile));
    for (const QString& step : qAsConst(steps)) {
        QStringList words = step.split(QLatin1Char(' '));
        const QString action = words.takeFirst();
        if (action == QLatin1String("set")) {
            const QString name = words.takeFirst();
            QVERIFY(m_model->setMakeVariable(name, words));
        } else if (action == QLatin1String("append")) {
            const QString name = words.takeFirst();
            QVERIFY(m_model->appendMakeVariable(name, words));
        } else if (action == QLatin1String("map")) {
            QMap<QString, QStringList> variables;
            for (const QString& entry : qAsConst(words))
                variables.insert(entry.section('=', 0, 0), entry.section('=', 1).split(','));
            QVERIFY(m_model->setMakeVariables(variables));
        } else {
            QVERIFY(m_model->writeMakefile());
        }
    }
    QCOMPARE(readFileBytes(makefilePath()), written);
    QVERIFY2(m_errors.isEmpty(), qPrintable(typedErrorTexts(m_errors).join('\n')));
    // What was written reads back to the same lines.
    const QStringList lines = m_model->makefileLines();
    // Reloading parses the file from disk afresh, so equal lines show that memory and file agree.
    QVERIFY(m_model->loadBsp(QDir(m_folder), QString(), QString()));
    QCOMPARE(m_model->makefileLines(), lines);
}

// Each row makes one refused call on the same loaded file; the expected message shows special
// characters escaped, such as "\n" for a line feed.
void tst_BspMakefile::refusedValues_data()
{
    QTest::addColumn<QString>("call"); // "set NAME", "append NAME", "defines", "components", "variables"
    QTest::addColumn<QStringList>("values"); // for "variables": NAME=value, one entry each
    QTest::addColumn<QStringList>("errors"); // after "ERROR:"

    // %1 is the escaped value and %2 the variable name.
    const QString rule = QStringLiteral("The value \"%1\" of %2 cannot be written into the BSP makefile: a value "
                                        "holds no white space or line break, no '#' or '$', and does not end with "
                                        "'\\'.");
    // Each would change the makefile beyond the one value: a new rule, a
    // comment, an expansion, a joined line, a second value.
    QTest::newRow("line break adds a rule") << "defines" << QStringList {"B\nall:\n\techo injected"}
                                            << QStringList {rule.arg("B\\nall:\\n\\techo injected", "BSP_DEFINES")};
    // setBspComponents writes BSP_COMPONENTS and checks its values by the same rule.
    QTest::newRow("carriage return") << "components" << QStringList {"A\rB"}
                                     << QStringList {rule.arg("A\\rB", "BSP_COMPONENTS")};
    QTest::newRow("Unicode line separator")
        << "set X" << QStringList {QStringLiteral("A\u2028B")} << QStringList {rule.arg("A\\u2028B", "X")};
    QTest::newRow("blank") << "set X" << QStringList {"A B"} << QStringList {rule.arg("A B", "X")};
    // "ok" would pass alone, but the call is refused as a whole and only the bad value is named.
    QTest::newRow("comment") << "set X" << QStringList {"ok", "A#B"} << QStringList {rule.arg("A#B", "X")};
    QTest::newRow("expansion") << "set X" << QStringList {"$(HOME)"} << QStringList {rule.arg("$(HOME)", "X")};
    QTest::newRow("line continuation") << "set X" << QStringList {"A\\"} << QStringList {rule.arg("A\\", "X")};
    // A name holding ":=" and a line break gets its own message, about the name, not the value.
    QTest::newRow("name that is no variable name")
        << "set X:=1\nall" << QStringList {"1"}
        << QStringList {"The BSP makefile cannot hold a variable named \"X:=1\\nall\"."};
    // One refused entry: none of the others is written either.
    QTest::newRow("one bad variable among good ones")
        << "variables" << QStringList {"X=2", "Y=A\nB", "Z=3"} << QStringList {rule.arg("A\\nB", "Y")};
    // Only what the file holds for the same variable is written back unchecked.
    QTest::newRow("expansion the file holds for another variable")
        << "defines" << QStringList {"D", "$(HOME)"} << QStringList {rule.arg("$(HOME)", "BSP_DEFINES")};
    // EXTRA holds $(HOME) in the file but X does not, so X may not take it.
    QTest::newRow("map: a held value under another name")
        << "variables" << QStringList {"EXTRA=$(HOME)", "X=$(HOME)"} << QStringList {rule.arg("$(HOME)", "X")};
    // Appended values reach the file with the next write of any variable.
    QTest::newRow("append: line break adds a rule")
        << "append BSP_DEFINES" << QStringList {"B\nall:\n\techo injected"}
        << QStringList {rule.arg("B\\nall:\\n\\techo injected", "BSP_DEFINES")};
    // $(EXTRA_DEFINES) is held by BSP_DEFINES and accepted; $(HOME) is not.
    QTest::newRow("append: expansion new to the variable")
        << "append BSP_DEFINES" << QStringList {"$(EXTRA_DEFINES)", "$(HOME)"}
        << QStringList {rule.arg("$(HOME)", "BSP_DEFINES")};
    QTest::newRow("append: name that is no variable name")
        << "append X:=1\nall" << QStringList {"1"}
        << QStringList {"The BSP makefile cannot hold a variable named \"X:=1\\nall\"."};
}

// The loaded file gives BSP_DEFINES the expansion $(EXTRA_DEFINES) and EXTRA the expansion
// $(HOME), which the rows about held values rely on.
void tst_BspMakefile::refusedValues()
{
    QFETCH(QString, call);
    QFETCH(QStringList, values);
    QFETCH(QStringList, errors);

    const QByteArray before("DEVICE:=A\nX:=1\nBSP_DEFINES:=D $(EXTRA_DEFINES)\nEXTRA:=$(HOME)\n");
    QVERIFY(load(before));
    const QStringList lines = m_model->makefileLines();
    bool set = true;
    // "append " and "set " are seven and four characters long; what follows them is the variable
    // name.
    if (call.startsWith(QLatin1String("append "))) {
        set = m_model->appendMakeVariable(call.mid(7), values);
    } else if (call == QLatin1String("defines")) {
        set = m_model->setBspDefines(values);
    } else if (call == QLatin1String("components")) {
        set = m_model->setBspComponents(values);
    } else if (call == QLatin1String("variables")) {
        QMap<QString, QStringList> variables;
        for (const QString& entry : qAsConst(values))
            variables.insert(entry.section('=', 0, 0), {entry.section('=', 1)});
        set = m_model->setMakeVariables(variables);
    } else {
        set = m_model->setMakeVariable(call.mid(4), values);
    }
    // Every row expects refusal.
    QVERIFY(!set);
    QStringList expected;
    for (const QString& error : qAsConst(errors))
        expected << "ERROR:" + error;
    QCOMPARE(typedErrorTexts(m_errors), expected);
    QCOMPARE(readFileBytes(makefilePath()), before);
    // Neither the file nor the model's lines changed.
    QCOMPARE(m_model->makefileLines(), lines);
    // Nothing of the refused call waits in the model for the next write.
    m_errors.clear();
    QVERIFY(m_model->setBspComponents({QStringLiteral("RADIO_A")}));
    // A valid call writes the file, and the result is the old bytes plus one line; any refused
    // value left waiting in the model would show up here too.
    QCOMPARE(readFileBytes(makefilePath()), before + "BSP_COMPONENTS:=RADIO_A\n");
}

// With nothing loaded the readers return empty values, and the three calls leave one error entry.
void tst_BspMakefile::readersNeedALoadedBsp()
{
    QCOMPARE(m_model->makeVariableValues(QStringLiteral("DEVICE")), QStringList());
    QCOMPARE(m_model->device(), QString());
    QCOMPARE(m_model->firstMpn(), QString());
    QCOMPARE(typedErrorTexts(m_errors), QStringList {"ERROR:The BSP must be loaded first."});

    // ADDITIONAL_DEVICES holds M2 on one line and M3 on a += line.
    QVERIFY(load("MPN_LIST:=M1 M2\nDEVICE:=M1\nADDITIONAL_DEVICES:=M2\nADDITIONAL_DEVICES+=M3\n"));
    // While MPN_LIST has values, mpnList returns them: M1 and M2, without M3.
    QCOMPARE(m_model->mpnList(), QStringList({"M1", "M2"}));
    QVERIFY(m_model->setMakeVariable(QStringLiteral("MPN_LIST"), {}));
    // With MPN_LIST emptied, mpnList comes from DEVICE and both ADDITIONAL_DEVICES lines: M1, M2
    // and M3.
    QCOMPARE(m_model->mpnList(), QStringList({"M1", "M2", "M3"}));
    QCOMPARE(m_model->firstMpn(), QStringLiteral("M1"));

    // A folder named exactly TARGET_ gives an empty name: nothing counts as loaded.
    const QString bare = m_dir->filePath(QStringLiteral("TARGET_"));
    writeBytes(bare + QStringLiteral("/bsp.mk"), "DEVICE:=A\n");
    writeBytes(bare + QStringLiteral("/props.json"), "{}");
    m_errors.clear();
    // The result is not checked; what matters is that bspName stays empty and the readers refuse
    // again.
    m_model->loadBsp(QDir(bare), QString(), QString());
    QVERIFY(m_model->bspName().isEmpty());
    QCOMPARE(typedErrorTexts(m_errors), QStringList {"ERROR:The BSP must be loaded first."});
    // BSP_X was never created; contains is used because the load may report more than the name
    // error.
    QVERIFY(!m_model->loadBsp(QDir(m_dir->filePath(QStringLiteral("BSP_X"))), QString(), QString()));
    QVERIFY(typedErrorTexts(m_errors).contains("ERROR:BSP directory name BSP_X did not begin with TARGET_"));
}

// Under a 64-byte file size limit, writing a 200-character value fails partway; the old bytes stay
// and exactly one error is reported.
void tst_BspMakefile::fullDiskKeepsTheOldMakefile()
{
    const QByteArray before("DEVICE:=A\nX:=1\n");
    QVERIFY(load(before));
    {
        const FileSizeLimit limit(64);
        // setMakeVariable writes at once, so the limit applies to its write; the block ends the
        // limit before the reads below.
        QVERIFY(!m_model->setMakeVariable(QStringLiteral("X"), {QString(200, QLatin1Char('v'))}));
    }
    QCOMPARE(readFileBytes(makefilePath()), before);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(typedErrorTexts(m_errors).first().startsWith("ERROR:The makefile " + makefilePath()
                                                         + " could not be written: "));
}

// bsp.mk itself stays writable; only its folder loses write permission, and the edit is still
// expected to fail and keep the old bytes. Permission bits do not bind a privileged user, so the
// test runs unprivileged.
void tst_BspMakefile::readOnlyFolderKeepsTheOldMakefile()
{
    SENTREL_RUN_UNPRIVILEGED(QStringLiteral(SENTREL_BSPTOOL_PATH));
    const QByteArray before("DEVICE:=A\nX:=1\n");
    QVERIFY(load(before));
    QVERIFY(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!m_model->setMakeVariable(QStringLiteral("X"), {QStringLiteral("2")}));
    // Write permission is restored so the folder can be read and the temporary folder removed.
    QVERIFY(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(readFileBytes(makefilePath()), before);
    QCOMPARE(m_errors.size(), 1);
}

// Rows link bsp.mk, props.json or design files out of the BSP, either before loading or between
// loading and an edit.
void tst_BspMakefile::filesLeadingOutOfTheBsp_data()
{
    QTest::addColumn<QString>("link"); // the path in the BSP that becomes a link
    QTest::addColumn<QString>("target"); // what it names, relative to the BSP
    QTest::addColumn<bool>("afterLoading"); // made a link once the BSP is loaded, then edited
    QTest::addColumn<QString>("error"); // %1 the BSP folder; empty: accepted

    // A fetched BSP keeps its links: none of them chooses a file outside to rewrite.
    QTest::newRow("bsp.mk to outside") << "bsp.mk"
                                       << "../outside/bsp.mk" << false << "The makefile %1/bsp.mk is not in the BSP.";
    QTest::newRow("bsp.mk to outside, once loaded")
        << "bsp.mk"
        << "../outside/bsp.mk" << true << "The makefile %1/bsp.mk is not in the BSP.";
    QTest::newRow("props.json to outside")
        << "props.json"
        << "../outside/props.json" << false << "File %1/props.json is not in the BSP.";
    QTest::newRow("props.json to outside, once loaded")
        << "props.json"
        << "../outside/props.json" << true << "File %1/props.json is not in the BSP.";
    // The design-file scan does not follow links out of the BSP: such a file is not the BSP's.
    QTest::newRow("design file to outside") << "config/design.nimbar"
                                            << "../../outside/design.nimbar" << false << QString();
    QTest::newRow("design folder to outside") << "config"
                                              << "../outside" << false << QString();
    // A link to a file inside the BSP is accepted, and loading rewrites kit.mk through it.
    QTest::newRow("bsp.mk to a file inside") << "bsp.mk"
                                             << "boards/kit.mk" << false << QString();
}

// The outside files would be rewritten if loading or editing went through the links; the loop at
// the end checks that they were not.
void tst_BspMakefile::filesLeadingOutOfTheBsp()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, afterLoading);
    QFETCH(QString, error);

    // Outside: a makefile whose loading rewrites it (MPN_LIST without DEVICE).
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    // The outside bsp.mk has MPN_LIST but no DEVICE, so loading it would add DEVICE lines to it.
    const QMap<QString, QByteArray> outsideFiles {{"bsp.mk", "MPN_LIST:=A B\n"},
                                                  {"props.json", R"({"opt":{"props":{"capabilities":["x"]}}})"},
                                                  {"design.nimbar", "<design/>"}};
    for (auto it = outsideFiles.constBegin(); it != outsideFiles.constEnd(); ++it)
        writeBytes(outside + QLatin1Char('/') + it.key(), it.value());
    writeBytes(m_folder + QStringLiteral("/boards/kit.mk"), "MPN_LIST:=A B\n");
    writeBytes(m_folder + QStringLiteral("/config/design.nimbar"), "<design/>");
    // Removes whatever stands at the path, file or folder, then makes a relative link. The target
    // resolves from the link's folder, so "../outside/bsp.mk" from TARGET_KIT reaches the outside
    // folder, and a link inside config/ needs "../../".
    const auto makeLink = [&] {
        const QString path = m_folder + QLatin1Char('/') + link;
        QVERIFY(QFile::remove(path) || QDir(path).removeRecursively());
        QVERIFY(QFile::link(target, path));
    };
    // The BSP's own bsp.mk is also MPN_LIST without DEVICE; in the bsp.mk rows, makeLink replaces
    // it.
    writeBytes(makefilePath(), "MPN_LIST:=A B\n");
    writeBytes(m_folder + QStringLiteral("/props.json"), "{}");
    if (!afterLoading)
        makeLink();
    const bool loaded = m_model->loadBsp(QDir(m_folder), QString(), QString());
    // A link made after loading cannot stop the load; a link made before it fails the load only in
    // rows that expect an error.
    QCOMPARE(loaded, error.isEmpty() || afterLoading);
    if (afterLoading) {
        makeLink();
        // The edit matches the linked file, a make variable for bsp.mk and capabilities for
        // props.json, and either must be refused.
        QVERIFY(!(link == QLatin1String("bsp.mk") ? m_model->setMakeVariable(QStringLiteral("X"), {"1"})
                                                  : m_model->setBspCapabilities({QStringLiteral("y")})));
    }
    QCOMPARE(typedErrorTexts(m_errors),
             error.isEmpty() ? QStringList() : QStringList {"ERROR:" + QString(error).arg(m_folder)});
    // No row changes a file outside the BSP.
    for (auto it = outsideFiles.constBegin(); it != outsideFiles.constEnd(); ++it)
        QCOMPARE(readFileBytes(outside + QLatin1Char('/') + it.key()), it.value());
    if (error.isEmpty() && link == QLatin1String("bsp.mk")) {
        // A link inside the BSP is followed: the file it names is rewritten, the link stays.
        QCOMPARE(readFileBytes(m_folder + QStringLiteral("/boards/kit.mk")),
                 QByteArray("MPN_LIST:=A B\nDEVICE:=A\nADDITIONAL_DEVICES:=B\n"));
        QVERIFY(QFileInfo(makefilePath()).isSymLink());
    }
}

// Replays each stored input: an input that loads gets its first variable set to x and y, then the
// file is parsed again and every other line is compared byte for byte.
void tst_BspMakefile::keptFuzzInputs()
{
    QDirIterator inputs(QStringLiteral(SENTREL_TEST_DATA_DIR "/bspmakefile"), {QStringLiteral("*.input")});
    int count = 0;
    while (inputs.hasNext()) {
        QFile file(inputs.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Called directly, so that each input starts in a new folder with a new model and no
        // errors.
        init();
        // As the fuzzer did: the first variable set to new values, the other lines kept as bytes.
        if (load(bytes)) {
            // firstKey is the smallest name among the assignments; FUZZ_V is used when the file
            // has none, which adds a new line.
            const QString name = m_model->makefileAssignments().isEmpty() ? QStringLiteral("FUZZ_V")
                                                                          : m_model->makefileAssignments().firstKey();
            const QList<QByteArray> before = otherLineBytes(*m_model, name, bytes);
            QVERIFY(m_model->setMakeVariable(name, {QStringLiteral("x"), QStringLiteral("y")}));
            // The model is cleared and the makefile parsed again, so the comparison reads what the
            // write put on disk.
            m_model->clear();
            QVERIFY(m_model->parseMakefile(false));
            QCOMPARE(otherLineBytes(*m_model, name, readFileBytes(makefilePath())), before);
        }
        ++count;
    }
    // Guards against a missing or empty data folder letting the test pass without checking
    // anything.
    QVERIFY(count > 0);
}

QTEST_GUILESS_MAIN(tst_BspMakefile)
#include "tst_bspmakefile.moc"
