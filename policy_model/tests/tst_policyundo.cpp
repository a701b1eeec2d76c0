// The undo history on a real policy: the policy file manager, the policy
// configuration and widgets bound the way the editor views bind them.

#include "configurator_core/undo/vxundohistory.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "testsupport/toolkit/undotestfixture.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;
using undotest::italics;
using undotest::texts;

namespace {

// Members are built in declaration order: configuration first, then the manager and the window,
// which take pointers to earlier members. The stack comes last, after the edits are bound.
struct PolicyUndoFixture
{
    PolicyUndoFixture()
        : configuration(1, 40, 0)
        , manager(&configuration)
        , window(&manager)
    {
        // The configuration needs a pointer back to the manager that already holds it.
        configuration.setConfigManager(&manager);
        // All three edits use the same hex-or-decimal mask.
        const QRegularExpression number = validationMaskRegex(VxValidationMask::HexOrDecimal);
        bind(&configuration.cm4.boot_address, &cm4BootAddress, QStringLiteral("cm4|boot_address"), number);
        bind(&configuration.cm4.boot_size, &cm4BootSize, QStringLiteral("cm4|boot_size"), number);
        bind(&configuration.cm0p.boot_size, &cm0pBootSize, QStringLiteral("cm0p|boot_size"), number);
        // Made last, once the bindings exist, so it starts with an empty history.
        stack = std::make_unique<VxUndoStack>(&window, &manager, &configuration);
    }

    static void bind(VxProperty* property, QLineEdit* edit, const QString& name, const QRegularExpression& mask)
    {
        edit->setObjectName(name);
        bindPropertyToLineEditWithValidator(property, edit, mask, 0);
    }

    // Commits text the way a user does, and answers the change description
    // the edit should produce.
    static QString commit(QLineEdit* edit, VxProperty* property, const QString& text, const QString& tab)
    {
        const QString before = property->valueText();
        edit->setText(text);
        // Emitted by hand, as a user's leaving the field would, because setText on its own does
        // not do so.
        emit edit->editingFinished();
        // The texts before and after are read from the property, so the description matches the
        // value as the property shows it.
        return QStringLiteral("%1 changed from '%2' to '%3' on %4 tab.")
            .arg(property->displayName(), before, property->valueText(), tab);
    }

    // The bytes the manager would save, used to compare states without writing a file.
    QByteArray bytes() { return manager.serialize().value(); }

    VxConfiguration configuration;
    VxConfigManager manager;
    undotest::FakeWindow window;
    QLineEdit cm4BootAddress;
    QLineEdit cm4BootSize;
    QLineEdit cm0pBootSize;
    std::unique_ptr<VxUndoStack> stack;
};

} // namespace

class TstPolicyUndo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeEditsUndoneToTheOpenedPolicy();

private:
    QTemporaryDir m_dir;
};

void TstPolicyUndo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(SENTREL_TEST_DATA_DIR "/policy_realistic.json"),
                        m_dir.filePath(QStringLiteral("policy.json"))));
}

void TstPolicyUndo::threeEditsUndoneToTheOpenedPolicy()
{
    PolicyUndoFixture f;
    const QString path = m_dir.filePath(QStringLiteral("policy.json"));
    QVERIFY_VX(f.manager.open(path));
    QVERIFY(!f.manager.isModified());
    QCOMPARE(f.stack->count(), 0);
    // The bytes of the file as opened, which a full undo must restore.
    const QByteArray opened = f.bytes();
    QCOMPARE(f.cm4BootAddress.text(), f.configuration.cm4.boot_address.valueText());

    const QString cm4 = QStringLiteral("CM4 Configuration");
    const QString cm0p = QStringLiteral("CM0+ Configuration");
    const QStringList described {
        PolicyUndoFixture::commit(&f.cm4BootAddress, &f.configuration.cm4.boot_address, QStringLiteral("0x10100000"),
                                  cm4),
        PolicyUndoFixture::commit(&f.cm4BootSize, &f.configuration.cm4.boot_size, QStringLiteral("0x20000"), cm4),
        PolicyUndoFixture::commit(&f.cm0pBootSize, &f.configuration.cm0p.boot_size, QStringLiteral("0x40000"), cm0p),
    };
    QVERIFY(f.manager.isModified());
    QCOMPARE(f.stack->count(), 3);

    const VxUndoHistory& undo = f.stack->undoHistory();
    // The undo list shows the newest edit first.
    QCOMPARE(texts(undo.entries()), (QStringList {described[2], described[1], described[0]}));
    // Before a save, the entry that leads back to the opened file is the clean one.
    QCOMPARE(italics(undo.entries()), (QList<bool> {false, false, true}));

    // Triggering the oldest entry undoes all three edits at once, back to index 0.
    undo.entries()[2]->trigger();
    QCOMPARE(f.stack->index(), 0);
    QCOMPARE(f.bytes(), opened);
    QVERIFY(!f.manager.isModified());
    QCOMPARE(f.cm0pBootSize.text(), f.configuration.cm0p.boot_size.valueText());

    // Redo two steps and save: now the clean state is the current one, and the
    // remaining redo step leads away from it.
    f.stack->setIndex(2);
    QCOMPARE(f.manager.save().status, VxSaveResult::Saved);
    QVERIFY(!f.manager.isModified());
    QCOMPARE(italics(undo.entries()), (QList<bool> {false, false}));
    // At index 2 one redo step is left, and it leads away from the saved state.
    QCOMPARE(italics(f.stack->redoHistory().entries()), (QList<bool> {false}));
    f.stack->setIndex(0);
    // From index 0 the redo list runs oldest first, and its second entry, which reaches the saved
    // index 2, is the clean one.
    QCOMPARE(italics(f.stack->redoHistory().entries()), (QList<bool> {false, true, false}));
}

QTEST_MAIN(TstPolicyUndo)
#include "tst_policyundo.moc"
