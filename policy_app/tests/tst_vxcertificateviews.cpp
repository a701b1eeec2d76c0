// The Certificates tab and the create-certificate form on the fixture
// project: loading, removing and adding certificates with their change
// announcements, stale delete buttons, the form's bindings and dialogs.

#include "configurator_core/undo/vxundostack.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcreatecertificateview.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/undotestfixture.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

struct CertificateTabs
{
    explicit CertificateTabs(bool withUndo = false)
    {
        if (withUndo) {
            host = std::make_unique<undotest::FakeWindow>(&document.manager);
            undo = std::make_unique<VxUndoStack>(host.get(), &document.manager, &document.configuration);
        }
        certificates = new VxCertificateView(&document.manager, &document.tabs);
        document.tabs.addTab(certificates, certificates->title());
        form = new VxCreateCertificateView(&document.manager, nullptr);
        opened = project.isValid() && document.open(project.policyPath()).isSuccess();
        // The main window refills the table once at start and after every load.
        QObject::connect(&document.configuration, &VxConfigurationBase::configLoaded, certificates,
                         &VxCertificateView::updateTable);
        certificates->updateTable();
    }
    ~CertificateTabs() { delete form; }

    QStringList chain() const { return document.configuration.misc.chain_of_trust.typedValue(); }
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < certificates->table()->rowCount(); ++row)
            texts << certificates->table()->item(row, 0)->text();
        return texts;
    }
    QToolButton* deleteButton(int row) const
    {
        return qobject_cast<QToolButton*>(certificates->table()->cellWidget(row, 1));
    }
    QAction* menuAction(const QString& text) const
    {
        for (QAction* action : certificates->addMenu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    std::unique_ptr<undotest::FakeWindow> host;
    std::unique_ptr<VxUndoStack> undo;
    VxCertificateView* certificates = nullptr;
    VxCreateCertificateView* form = nullptr;
    bool opened = false;
};

// The order and content of the two announcements of a list change.
struct ChangeLog
{
    explicit ChangeLog(CertificateTabs& tabs)
    {
        VxPropertyStringCollection* chain = &tabs.document.configuration.misc.chain_of_trust;
        QObject::connect(chain, &VxProperty::valueChanged, &context,
                         [this](const QString& name, const QString& oldText, const QString& newText) {
                             entries << QStringLiteral("valueChanged %1 [%2] [%3]").arg(name, oldText, newText);
                         });
        QObject::connect(&tabs.document.configuration, &VxConfigurationBase::configurationChanged, &context,
                         [this](const QString& text, int id) {
                             entries << QStringLiteral("configurationChanged %1 %2").arg(text).arg(id);
                         });
    }

    QObject context;
    QStringList entries;
};

} // namespace

class TstVxCertificateViews : public QObject
{
    Q_OBJECT

private slots:
    void tabLayout();
    void loadCertificate_data();
    void loadCertificate();
    void sameFileTwice();
    void addAnnouncesBeforeAndAfter();
    void removeEntry_data();
    void removeEntry();
    void staleButtonRemovesNothing();
    void undoTakesBackAnAddedCertificate();
    void createNewCertificateAsksTheWindow();
    void formBindings_data();
    void formBindings();
    void encodingFollowsPolicy();
    void formDialogs_data();
    void formDialogs();
    void createButtonEmitsOnce();
};

// Checks the fixed texts, object names and tips of the tab and the form; both views report the
// same title, and a freshly opened project shows an empty table.
void TstVxCertificateViews::tabLayout()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    QCOMPARE(tabs.certificates->title(), QStringLiteral("Certificates"));
    QCOMPARE(tabs.form->title(), QStringLiteral("Certificates"));
    QTableWidget* table = tabs.certificates->table();
    QCOMPARE(table->objectName(), QStringLiteral("tCertificates"));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Certificate Path"));
    QCOMPARE(table->rowCount(), 0);
    QToolButton* add = tabs.certificates->addButton();
    QCOMPARE(add->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(add->toolTip(), QStringLiteral("Add certificate"));
    QCOMPARE(add->statusTip(), QStringLiteral("Add certificate"));
    QVERIFY(!add->icon().isNull());
    QCOMPARE(tabs.certificates->addMenu()->title(), QStringLiteral("Add certificate"));
    QStringList actions;
    for (QAction* action : tabs.certificates->addMenu()->actions()) {
        actions << action->text();
        QCOMPARE(action->statusTip(), action->text());
    }
    QCOMPARE(actions, (QStringList {"Create new certificate", "Load existing certificate"}));
}

// The stored text is relative to the policy's own folder: "policy/device.pem" becomes
// "device.pem", and "certificates/device.der" one level up becomes "../certificates/device.der".
void TstVxCertificateViews::loadCertificate_data()
{
    QTest::addColumn<QString>("chosen"); // relative to the project; empty cancels
    QTest::addColumn<QString>("stored");

    QTest::newRow("policy folder") << "policy/device.pem"
                                   << "device.pem";
    QTest::newRow("sibling folder") << "certificates/device.der"
                                    << "../certificates/device.der";
    QTest::newRow("cancelled") << ""
                               << "";
}

void TstVxCertificateViews::loadCertificate()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);

    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    ChangeLog log(tabs);
    QSignalSpy modified(&tabs.document.configuration, &VxConfigurationBase::modifiedChanged);
    vxtest::ScriptedDialogs dialogs;
    // An empty answer acts as a cancelled dialog; otherwise the file is first written under the
    // project so the answer names a file that exists.
    dialogs.answerFileName(chosen.isEmpty() ? QString() : tabs.project.writeFile(chosen));
    tabs.menuAction("Load existing certificate")->trigger();
    // Each trigger of the action asks exactly one open-file dialog.
    QCOMPARE(dialogs.count(vxtest::ScriptedDialogs::Kind::OpenFileName), 1);

    // A cancel must leave the list empty, announce nothing and never flip the modified flag.
    if (stored.isEmpty()) {
        QCOMPARE(tabs.chain(), QStringList());
        QCOMPARE(log.entries, QStringList());
        QCOMPARE(modified.count(), 0);
        return;
    }
    QCOMPARE(tabs.chain(), QStringList {stored});
    QCOMPARE(tabs.rows(), QStringList {stored});
    // Only the last announcement is pinned; it quotes the stored relative text and carries id 0.
    QCOMPARE(log.entries.last(), QStringLiteral("configurationChanged Certificate \"%1\" added. 0").arg(stored));
    QVERIFY(tabs.document.configuration.isModified());
}

// Loading the same file twice keeps both entries; nothing removes duplicates, and the table shows
// one row per entry.
void TstVxCertificateViews::sameFileTwice()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    const QString file = tabs.project.writeFile("certificates/a.pem");
    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(file);
    dialogs.answerFileName(file);
    tabs.menuAction("Load existing certificate")->trigger();
    tabs.menuAction("Load existing certificate")->trigger();
    QCOMPARE(tabs.chain(), (QStringList {"../certificates/a.pem", "../certificates/a.pem"}));
    QCOMPARE(tabs.rows(), tabs.chain());

    // Saved as an array of both.
    const QByteArray saved = tabs.document.manager.serialize().value();
    // The path followed by a comma and a newline shows it was written as the first of at least two
    // array elements.
    QVERIFY(saved.contains("\"../certificates/a.pem\",\n"));
}

// A single add sends valueChanged first, with the old and new list texts, and configurationChanged
// second.
void TstVxCertificateViews::addAnnouncesBeforeAndAfter()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    ChangeLog log(tabs);
    const QString name = tabs.document.configuration.misc.chain_of_trust.displayName();

    // Stored unchanged: no check for existence, duplicates or an empty text.
    tabs.certificates->addCertificate("C:\\certs\\dévice.pem");
    QCOMPARE(log.entries,
             (QStringList {QStringLiteral("valueChanged %1 [] [C:\\certs\\dévice.pem]").arg(name),
                           "configurationChanged Certificate \"C:\\certs\\dévice.pem\" added. 0"}));
    // An empty text is appended as its own entry and row, bringing the log to four lines.
    tabs.certificates->addCertificate(QString());
    QCOMPARE(tabs.chain(), (QStringList {"C:\\certs\\dévice.pem", ""}));
    QCOMPARE(tabs.rows(), tabs.chain());
    QCOMPARE(log.entries.size(), 4);
    // Only the prefix is compared, so the test does not depend on how a two-entry list is written
    // as text.
    QVERIFY(log.entries.at(2).startsWith(QStringLiteral("valueChanged %1 [C:\\certs\\dévice.pem] ").arg(name)));
    QCOMPARE(log.entries.at(3), QStringLiteral("configurationChanged Certificate \"\" added. 0"));
}

// Each row removes one of three entries, and the others keep their order.
void TstVxCertificateViews::removeEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("first") << 0 << "a.pem" << QStringList {"../b.pem", "c/c.pem"};
    QTest::newRow("middle") << 1 << "../b.pem" << QStringList {"a.pem", "c/c.pem"};
    QTest::newRow("last") << 2 << "c/c.pem" << QStringList {"a.pem", "../b.pem"};
}

void TstVxCertificateViews::removeEntry()
{
    QFETCH(int, row);
    QFETCH(QString, removed);
    QFETCH(QStringList, remaining);

    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    for (const char* path : {"a.pem", "../b.pem", "c/c.pem"})
        tabs.certificates->addCertificate(path);
    // The log is made after the three adds, so only the removal's two announcements are counted.
    ChangeLog log(tabs);

    tabs.deleteButton(row)->click();
    QCOMPARE(log.entries.size(), 2);
    QVERIFY(log.entries.first().startsWith("valueChanged "));
    QCOMPARE(log.entries.last(), QStringLiteral("configurationChanged Certificate \"%1\" removed. 0").arg(removed));
    QCOMPARE(tabs.chain(), remaining);
    QCOMPARE(tabs.rows(), remaining);

    // The rebuilt buttons remove the entries they stand beside.
    tabs.deleteButton(1)->click();
    QCOMPARE(tabs.chain(), QStringList {remaining.first()});
    tabs.deleteButton(0)->click();
    QCOMPARE(tabs.chain(), QStringList());
    QCOMPARE(tabs.certificates->table()->rowCount(), 0);
    QCOMPARE(log.entries.last(),
             QStringLiteral("configurationChanged Certificate \"%1\" removed. 0").arg(remaining.first()));
}

// QPointer turns into null if a button is deleted, so the clicks below would touch no deleted
// widget if the table were rebuilt.
void TstVxCertificateViews::staleButtonRemovesNothing()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    tabs.certificates->addCertificate("a.pem");
    tabs.certificates->addCertificate("b.pem");
    QPointer<QToolButton> second = tabs.deleteButton(1);
    QPointer<QToolButton> first = tabs.deleteButton(0);
    // Cells cannot take typed text that nothing would read back.
    QVERIFY(!(tabs.certificates->table()->item(0, 0)->flags() & Qt::ItemIsEditable));

    // The list changes without a refill (the window refills on loads only).
    VxPropertyStringCollection& chain = tabs.document.configuration.misc.chain_of_trust;
    // Writing through valueRef replaces the list without a refill, so the old buttons for "a.pem"
    // at row 0 and "b.pem" at row 1 stay on screen.
    chain.valueRef() = QStringList {"x.pem"};
    ChangeLog log(tabs);
    second->click(); // beyond the list
    first->click(); // inside it, but standing for another entry
    // Neither stale button changes "x.pem" or announces anything: row 1 is past the one-entry list
    // and row 0 no longer holds "a.pem".
    QCOMPARE(chain.typedValue(), QStringList {"x.pem"});
    QCOMPARE(log.entries, QStringList());
}

// With the undo stack present, each add pushes one command, and undoing refreshes the table
// without a reload.
void TstVxCertificateViews::undoTakesBackAnAddedCertificate()
{
    CertificateTabs tabs(true);
    QVERIFY(tabs.opened);
    tabs.certificates->addCertificate("a.pem");
    tabs.certificates->addCertificate("b.pem");
    QCOMPARE(tabs.undo->count(), 2);
    // index() - 1 is the most recent command, the second add, whose text matches the
    // configurationChanged wording.
    QCOMPARE(tabs.undo->text(tabs.undo->index() - 1), QStringLiteral("Certificate \"b.pem\" added."));
    tabs.undo->undo();
    QCOMPARE(tabs.chain(), QStringList {"a.pem"});
    QCOMPARE(tabs.rows(), QStringList {"a.pem"});
    tabs.deleteButton(0)->click();
    QCOMPARE(tabs.chain(), QStringList());
    // Undoing the delete brings the entry back and the table shows it again.
    tabs.undo->undo();
    QCOMPARE(tabs.rows(), QStringList {"a.pem"});
}

// The menu entry only asks the owner through createCertificate; it neither adds to the list nor
// announces anything.
void TstVxCertificateViews::createNewCertificateAsksTheWindow()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    QSignalSpy asked(tabs.certificates, &VxCertificateView::createCertificate);
    ChangeLog log(tabs);
    tabs.menuAction("Create new certificate")->trigger();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(tabs.chain(), QStringList());
    QCOMPARE(log.entries, QStringList());

    // Notices and locations leave the tab alone.
    tabs.certificates->addCertificate("a.pem");
    // Notices and a location that point at chain_of_trust put no icon on the row and leave the
    // rows as they were.
    tabs.certificates->showNotices({viewtest::noticeAt("misc|chain_of_trust")});
    tabs.certificates->gotoLocation(viewtest::locationAt("misc|chain_of_trust"));
    QVERIFY(tabs.certificates->table()->item(0, 0)->icon().isNull());
    QCOMPARE(tabs.rows(), QStringList {"a.pem"});
}

// Each row pairs a line edit's object name in the form with the name of the gui property it
// writes.
void TstVxCertificateViews::formBindings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("property");

    QTest::newRow("subject") << "leSubject"
                             << "certSubjectName";
    QTest::newRow("country") << "leCountry"
                             << "certCountry";
    QTest::newRow("state") << "leState"
                           << "certState";
    QTest::newRow("organization") << "leOrganization"
                                  << "certOrganization";
    QTest::newRow("issuer") << "leIssuerName"
                            << "certIssuer";
    QTest::newRow("root key") << "leKeyPath"
                              << "certPrivateKeyPath";
    QTest::newRow("certificate path") << "leCertificatePath"
                                      << "certOutputPath";
}

// Typed text reaches the property only when Return is pressed; before that the property stays
// empty.
void TstVxCertificateViews::formBindings()
{
    QFETCH(QString, field);
    QFETCH(QString, property);

    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    auto* edit = tabs.form->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    VxProperty* target = tabs.document.configuration.gui.findProperty(property);
    QVERIFY(target);
    // Leading and trailing spaces, a non-ASCII letter and a backslash are all stored verbatim.
    const QString typed = QStringLiteral("  Ä value\\x  ");
    QTest::keyClicks(edit, typed);
    QCOMPARE(target->valueText(), QString());
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(target->valueText(), typed);
    QVERIFY(tabs.document.configuration.isModified());
}

// The combo offers two items with PEM first; choosing DER writes "DER" into certEncoding, and
// opening the policy again sets the combo back to PEM.
void TstVxCertificateViews::encodingFollowsPolicy()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    auto* encoding = tabs.form->findChild<QComboBox*>("cbEncoding");
    QCOMPARE(encoding->count(), 2);
    QCOMPARE(encoding->itemText(0), QStringLiteral("PEM"));
    QCOMPARE(encoding->currentText(), QStringLiteral("PEM"));
    encoding->setCurrentIndex(encoding->findText("DER"));
    QCOMPARE(tabs.document.configuration.gui.certEncoding.valueText(), QStringLiteral("DER"));
    QVERIFY_VX(tabs.document.open(tabs.project.policyPath()));
    QCOMPARE(encoding->currentText(), QStringLiteral("PEM"));
}

// The key browser picks an existing file, so create is true; the output browser may name a file
// that does not exist yet.
void TstVxCertificateViews::formDialogs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("chosen"); // relative to the project; empty cancels
    QTest::addColumn<bool>("create"); // create the file before choosing it
    QTest::addColumn<QString>("stored");

    QTest::newRow("root key in policy folder") << "bBrowesKeyPath"
                                               << "certPrivateKeyPath"
                                               << "policy/root.pem" << true << "root.pem";
    QTest::newRow("root key in keys") << "bBrowesKeyPath"
                                      << "certPrivateKeyPath"
                                      << "keys/oem_priv.json" << true << "../keys/oem_priv.json";
    QTest::newRow("root key cancelled") << "bBrowesKeyPath"
                                        << "certPrivateKeyPath"
                                        << "" << false << "";
    QTest::newRow("certificate not yet existing") << "bBrowesDevCert"
                                                  << "certOutputPath"
                                                  << "keys/device.der" << false << "../keys/device.der";
    QTest::newRow("certificate cancelled") << "bBrowesDevCert"
                                           << "certOutputPath"
                                           << "" << false << "";
}

void TstVxCertificateViews::formDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, property);
    QFETCH(QString, chosen);
    QFETCH(bool, create);
    QFETCH(QString, stored);

    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    VxProperty* target = tabs.document.configuration.gui.findProperty(property);
    QSignalSpy modified(&tabs.document.configuration, &VxConfigurationBase::modifiedChanged);
    QString answer;
    if (!chosen.isEmpty())
        answer = create ? tabs.project.writeFile(chosen) : QDir(tabs.project.path()).filePath(chosen);

    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(answer);
    tabs.form->findChild<QAbstractButton*>(button)->click();
    // One click asks exactly one dialog, whichever button it is.
    QCOMPARE(dialogs.requests().size(), 1);
    const vxtest::ScriptedDialogs::Request request = dialogs.last();
    if (button == QLatin1String("bBrowesDevCert")) {
        // Any name, starting in the keys folder beside the policy's.
        QCOMPARE(request.kind, vxtest::ScriptedDialogs::Kind::OpenNewFileName);
        QCOMPARE(request.title, QStringLiteral("Open"));
        QCOMPARE(request.filter, QStringLiteral("All files (*.*)"));
        QCOMPARE(request.startPath, tabs.project.keysFolder());
    } else {
        // The key dialog asks for an existing file and is given no start folder.
        QCOMPARE(request.kind, vxtest::ScriptedDialogs::Kind::OpenFileName);
        QCOMPARE(request.startPath, QString());
    }

    // A cancel leaves the property empty and the modified flag untouched.
    if (stored.isEmpty()) {
        QCOMPARE(target->valueText(), QString());
        QCOMPARE(modified.count(), 0);
        return;
    }
    QCOMPARE(target->valueText(), stored);
    // Picks the line edit tied to the property, so the test also checks that the chosen path shows
    // in the form, not only in the model.
    const QString field = property == QLatin1String("certOutputPath") ? "leCertificatePath" : "leKeyPath";
    QCOMPARE(tabs.form->findChild<QLineEdit*>(field)->text(), stored);
}

// The create button emits createCertificate once and does not mark the configuration modified.
void TstVxCertificateViews::createButtonEmitsOnce()
{
    CertificateTabs tabs;
    QVERIFY(tabs.opened);
    QSignalSpy asked(tabs.form, &VxCreateCertificateView::createCertificate);
    tabs.form->findChild<QPushButton*>("bCreate")->click();
    QCOMPARE(asked.count(), 1);
    QVERIFY(!tabs.document.configuration.isModified());
}

QTEST_MAIN(TstVxCertificateViews)
#include "tst_vxcertificateviews.moc"
