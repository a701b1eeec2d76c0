// The Keys tab on the fixture project: rows, typed and browsed paths, the
// dialog's start folder and change text, reloads, notice marks and locations.

#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxadvancedview.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxkeypairview.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// Builds the Keys view inside the fixture's tab widget and then opens the fixture policy. The
// result is stored in opened, so each test can QVERIFY it instead of the constructor failing
// silently.
struct KeysTab
{
    KeysTab()
    {
        // Parented to the fixture's tab widget, which owns and deletes the view; the raw pointer
        // is only a handle.
        view = new VxKeyPairView(&document.manager, &document.tabs);
        document.tabs.addTab(view, view->title());
        // Short-circuits: the policy is not opened when the fixture project failed to set up.
        opened = project.isValid() && document.open(project.policyPath()).isSuccess();
    }

    QTableWidget* table() const { return view->table(); }
    // Keys 1 to 12 fill rows 0 to 11 and column 2 is Path, so key 6 maps to row 5.
    QTableWidgetItem* pathCell(int keyId) const { return table()->item(keyId - 1, 2); }
    // Column 3 holds the browse button as a cell widget. qobject_cast gives nullptr on rows
    // without one, as the rows test expects for device keys.
    QToolButton* browseButton(int keyId) const { return qobject_cast<QToolButton*>(table()->cellWidget(keyId - 1, 3)); }
    VxProperty* keyPath(int keyId) { return document.configuration.keys.keyProperty(keyId); }

    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    VxKeyPairView* view = nullptr;
    bool opened = false;
};

} // namespace

class TstVxKeyPairView : public QObject
{
    Q_OBJECT

private slots:
    void rows();
    void typedPathStoredAsTyped_data();
    void typedPathStoredAsTyped();
    void browsedPath_data();
    void browsedPath();
    void cellsFollowReload();
    void storedPathsShownAndSavedUnchanged();
    void noticeMarks();
    void locations();
};

// Keys 1, 2, 3 and 11 are device keys. Their path cells are read-only, and column 3 holds a plain
// item instead of a button. The remaining keys get an editable path and an ellipsis (U+2026)
// browse button.
void TstVxKeyPairView::rows()
{
    KeysTab keys;
    QVERIFY(keys.opened);
    QCOMPARE(keys.view->title(), QStringLiteral("Keys"));
    QTableWidget* table = keys.table();
    QCOMPARE(table->objectName(), QStringLiteral("tKeys"));
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, (QStringList {"ID", "Description", "Path", ""}));

    const QList<int> deviceKeys {1, 2, 3, 11};
    for (int id = 1; id <= 12; ++id) {
        // The ID column stores the key id as an integer in EditRole, not only as text.
        QCOMPARE(table->item(id - 1, 0)->data(Qt::EditRole).toInt(), id);
        QCOMPARE(table->item(id - 1, 1)->text(), keys.document.configuration.keys.keyDescription(id));
        const bool editable = keys.pathCell(id)->flags() & Qt::ItemIsEditable;
        QCOMPARE(editable, !deviceKeys.contains(id));
        if (deviceKeys.contains(id)) {
            QVERIFY(!keys.browseButton(id));
            QVERIFY(table->item(id - 1, 3));
        } else {
            QVERIFY(keys.browseButton(id));
            QCOMPARE(keys.browseButton(id)->text(), QString(QChar(0x2026)));
        }
    }
    // Row 4 is key 5. Its path cell shows the stored relative path as written in the policy.
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("OEM Public Key"));
    QCOMPARE(keys.pathCell(6)->text(), QStringLiteral("../keys/custom_key_1.json"));
    QCOMPARE(keys.pathCell(5)->text(), QStringLiteral("../keys/oem_pub.json"));
    // Opening the policy wrote nothing back through the table.
    QVERIFY(!keys.document.configuration.isModified());
}

void TstVxKeyPairView::typedPathStoredAsTyped_data()
{
    QTest::addColumn<int>("keyId");
    QTest::addColumn<QString>("typed");

    QTest::newRow("absolute with backslashes") << 6 << "C:\\Keys\\custom key 1.json";
    QTest::newRow("blanks kept") << 12 << "  ../keys/group.json ";
    QTest::newRow("parent steps") << 5 << "../../other/keys/oem.json";
    QTest::newRow("non-ASCII") << 10 << "schlüssel/ключ.json";
    QTest::newRow("emptied") << 7 << "";
}

// Writing a path cell stores the text unchanged into the key property and marks the configuration
// modified. Unlike a browsed path, a typed one emits no configurationChanged.
void TstVxKeyPairView::typedPathStoredAsTyped()
{
    QFETCH(int, keyId);
    QFETCH(QString, typed);

    KeysTab keys;
    QVERIFY(keys.opened);
    QSignalSpy described(&keys.document.configuration, &VxConfigurationBase::configurationChanged);
    keys.pathCell(keyId)->setText(typed);
    QCOMPARE(keys.keyPath(keyId)->valueText(), typed);
    QCOMPARE(keys.pathCell(keyId)->text(), typed);
    QVERIFY(keys.document.configuration.isModified());
    QCOMPARE(described.count(), 0);

    // Saved as stored: the JSON string of the typed text is in the file.
    if (!typed.isEmpty()) {
        const QByteArray saved = keys.document.manager.serialize().value();
        // Produces the JSON-escaped form of the text by compactly serialising a one-element array
        // and cutting off the brackets. ["C:\\Keys\\..."] becomes the quoted string with doubled
        // backslashes, matching how the saved file escapes it.
        const QByteArray quoted = QJsonDocument(QJsonArray {typed}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        QVERIFY2(saved.contains(quoted), quoted.constData());
    }
}

// Chosen files are given relative to the project root, and stored paths are relative to the policy
// folder. keys/oem_new.json becomes ../keys/oem_new.json, and policy/custom.json becomes
// custom.json.
void TstVxKeyPairView::browsedPath_data()
{
    QTest::addColumn<int>("keyId");
    QTest::addColumn<QString>("chosen"); // relative to the project; empty cancels
    QTest::addColumn<bool>("withKeysFolder");
    QTest::addColumn<QString>("stored");

    QTest::newRow("key 5 in keys") << 5 << "keys/oem_new.json" << true << "../keys/oem_new.json";
    QTest::newRow("key 6 in policy folder") << 6 << "policy/custom.json" << true << "custom.json";
    // A not yet existing subfolder is accepted, since the dialog is of the OpenNewFileName kind.
    QTest::newRow("key 12 not yet existing") << 12 << "keys/new/group.json" << true << "../keys/new/group.json";
    QTest::newRow("no keys folder") << 8 << "policy/k8.json" << false << "k8.json";
    QTest::newRow("cancelled") << 9 << "" << true << "";
}

// The dialog starts in the keys folder if it exists, otherwise in the policy folder, with an empty
// title. A cancel changes nothing and emits nothing. An accepted file emits one
// configurationChanged describing the change.
void TstVxKeyPairView::browsedPath()
{
    QFETCH(int, keyId);
    QFETCH(QString, chosen);
    QFETCH(bool, withKeysFolder);
    QFETCH(QString, stored);

    KeysTab keys;
    QVERIFY(keys.opened);
    if (!withKeysFolder)
        QVERIFY(QDir(keys.project.keysFolder()).removeRecursively());
    const QString before = keys.keyPath(keyId)->valueText();
    QSignalSpy described(&keys.document.configuration, &VxConfigurationBase::configurationChanged);
    QSignalSpy modified(&keys.document.configuration, &VxConfigurationBase::modifiedChanged);

    vxtest::ScriptedDialogs dialogs;
    // The answer is an absolute path under the project; an empty answer stands for a cancelled
    // dialog.
    dialogs.answerFileName(chosen.isEmpty() ? QString() : QDir(keys.project.path()).filePath(chosen));
    keys.browseButton(keyId)->click();
    QCOMPARE(dialogs.requests().size(), 1);
    const vxtest::ScriptedDialogs::Request request = dialogs.last();
    QCOMPARE(request.startPath, withKeysFolder ? keys.project.keysFolder() : keys.project.policyFolder());
    QCOMPARE(request.title, QString());
    QCOMPARE(request.kind, vxtest::ScriptedDialogs::Kind::OpenNewFileName);

    if (stored.isEmpty()) {
        QCOMPARE(keys.keyPath(keyId)->valueText(), before);
        QCOMPARE(described.count(), 0);
        QCOMPARE(modified.count(), 0);
        return;
    }
    QCOMPARE(keys.keyPath(keyId)->valueText(), stored);
    QCOMPARE(keys.pathCell(keyId)->text(), stored);
    QCOMPARE(described.count(), 1);
    const QString description = keys.document.configuration.keys.keyDescription(keyId);
    // For key 5 the description reads OEM Public Key path: "../keys/oem_new.json". followed by a
    // second argument of 0.
    QCOMPARE(described.first(), (QList<QVariant> {QStringLiteral("%1 path: \"%2\".").arg(description, stored), 0}));
}

void TstVxKeyPairView::cellsFollowReload()
{
    KeysTab keys;
    QVERIFY(keys.opened);
    QFile file(keys.project.policyPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // A copy of the policy with two key file names changed. QByteArray::replace returns the array,
    // which allows the chained call.
    text.replace("custom_key_1.json", "renamed_1.json").replace("oem_pub.json", "oem_renamed.json");
    const QString other = keys.project.writeFile("policy/other.json", text);

    // Reopening with other content refreshes the cells of keys 5 and 6, keeps key 7, and leaves
    // the document unmodified.
    QVERIFY_VX(keys.document.open(other));
    QCOMPARE(keys.pathCell(6)->text(), QStringLiteral("../keys/renamed_1.json"));
    QCOMPARE(keys.pathCell(5)->text(), QStringLiteral("../keys/oem_renamed.json"));
    QCOMPARE(keys.pathCell(7)->text(), QStringLiteral("../keys/custom_key_2.json"));
    QVERIFY(!keys.document.configuration.isModified());
}

// Paths as other tools or hands wrote them: backslashes, absolute, "..",
// non-ASCII, naming files that do not exist.
void TstVxKeyPairView::storedPathsShownAndSavedUnchanged()
{
    KeysTab keys;
    QVERIFY(keys.opened);
    // The other views are created here to check the same rule for their paths. The core and
    // certificate views are parented to the tabs; the advanced view lives on the stack.
    auto* cm0p = new VxCoreCM0PlusView(&keys.document.manager, &keys.document.tabs);
    auto* certificates = new VxCertificateView(&keys.document.manager, &keys.document.tabs);
    VxAdvancedView advanced(&keys.document.manager, nullptr);

    QFile file(keys.project.policyPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject policy = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QString oem = QStringLiteral("C:\\Keys\\oem pub.json");
    const QString custom = QStringLiteral("..\\..\\shared\\ключ.json");
    const QString peer = QStringLiteral("/nowhere/missing/peer.pem");
    const QString hex = QStringLiteral("..\\prebuilt\\böot.hex");
    const QStringList chain {QStringLiteral("..\\certs\\missing.pem"), QStringLiteral("/abs/ç.pem")};
    // QJsonObject and QJsonArray values are copies. Each nested level is edited and then inserted
    // back up the chain; without that, the policy object would stay unchanged.
    QJsonObject preBuild = policy.value("pre_build").toObject();
    preBuild.insert("oem_public_key", oem);
    policy.insert("pre_build", preBuild);
    QJsonObject bootUpgrade = policy.value("boot_upgrade").toObject();
    QJsonArray firmware = bootUpgrade.value("firmware").toArray();
    QJsonObject image = firmware.at(1).toObject();
    image.insert("boot_keys", QJsonArray {QJsonObject {{"kid", 6}, {"key", custom}}});
    image.insert("encrypt_peer", peer);
    firmware.replace(1, image);
    bootUpgrade.insert("firmware", firmware);
    policy.insert("boot_upgrade", bootUpgrade);
    policy.insert("vx_bootloader", QJsonObject {{"mode", "custom"}, {"hex_path", hex}});
    QJsonObject provisioning = policy.value("provisioning").toObject();
    provisioning.insert("chain_of_trust", QJsonArray::fromStringList(chain));
    policy.insert("provisioning", provisioning);
    const QString path = keys.project.writeFile("policy/odd paths.json", QJsonDocument(policy).toJson());

    QVERIFY_VX(keys.document.open(path));
    // updateTable is called before the certificate table is read.
    certificates->updateTable();
    QCOMPARE(keys.pathCell(5)->text(), oem);
    QCOMPARE(keys.pathCell(6)->text(), custom);
    QCOMPARE(cm0p->findChild<QLineEdit*>("leEncryptKeyPeer")->text(), peer);
    QCOMPARE(advanced.findChild<QLineEdit*>("leHEX")->text(), hex);
    QCOMPARE(certificates->table()->item(0, 0)->text(), chain.at(0));
    QCOMPARE(certificates->table()->item(1, 0)->text(), chain.at(1));
    // Loading unusual paths into every view does not mark the document modified.
    QVERIFY(!keys.document.configuration.isModified());

    // The serialised policy returns each path exactly as loaded: backslashes, absolute, ".." and
    // non-ASCII alike.
    const QJsonObject saved = QJsonDocument::fromJson(keys.document.manager.serialize().value()).object();
    QCOMPARE(saved.value("pre_build").toObject().value("oem_public_key").toString(), oem);
    const QJsonObject savedImage = saved.value("boot_upgrade").toObject().value("firmware").toArray().at(1).toObject();
    QCOMPARE(savedImage.value("boot_keys").toArray().at(0).toObject().value("key").toString(), custom);
    QCOMPARE(savedImage.value("encrypt_peer").toString(), peer);
    QCOMPARE(saved.value("vx_bootloader").toObject().value("hex_path").toString(), hex);
    QCOMPARE(saved.value("provisioning").toObject().value("chain_of_trust").toArray().toVariantList(),
             QJsonArray::fromStringList(chain).toVariantList());
}

void TstVxKeyPairView::noticeMarks()
{
    KeysTab keys;
    QVERIFY(keys.opened);
    // Collects the key ids whose path cell carries an icon.
    const auto marked = [&keys]() {
        QList<int> ids;
        for (int id = 1; id <= 12; ++id) {
            if (!keys.pathCell(id)->icon().isNull())
                ids << id;
        }
        return ids;
    };

    // The list holds a duplicate key6 and keys of other notice types. It also holds a foreign
    // group, a bare group and an unknown name. The marks are 5 (oem_public_key), 6 (once) and 12
    // (group_private_key) whatever the notice type; the rest are ignored.
    keys.view->showNotices({viewtest::noticeAt("keys|key6"), viewtest::noticeAt("keys|key6"),
                            viewtest::noticeAt("keys|oem_public_key", VxNoticeType::warning()),
                            viewtest::noticeAt("keys|group_private_key", VxNoticeType::task()),
                            viewtest::noticeAt("cm4|boot_address"), viewtest::noticeAt("keys"),
                            viewtest::noticeAt("keys|no_such_key")});
    QCOMPARE(marked(), (QList<int> {5, 6, 12}));
    QVERIFY(!keys.document.configuration.isModified());

    // Each call replaces the earlier marks, and an empty list clears them all.
    keys.view->showNotices({viewtest::noticeAt("keys|key11")});
    QCOMPARE(marked(), (QList<int> {11}));
    keys.view->showNotices({});
    QCOMPARE(marked(), QList<int>());
}

void TstVxKeyPairView::locations()
{
    KeysTab keys;
    QVERIFY(keys.opened);
    auto* other = new QWidget;
    keys.document.tabs.addTab(other, "other");
    QTabWidget& window = keys.document.tabs;
    // The window is shown and activated so that the hasFocus check further down can succeed.
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    keys.document.tabs.setCurrentWidget(other);
    // A location in another group does not switch tabs.
    keys.view->gotoLocation(viewtest::locationAt("cm4|boot_address"));
    QCOMPARE(keys.document.tabs.currentWidget(), other);

    // key8 selects row 7, column 2, and gives the table focus.
    keys.view->gotoLocation(viewtest::locationAt("keys|key8"));
    QCOMPARE(keys.document.tabs.currentWidget(), keys.view);
    QCOMPARE(keys.table()->currentRow(), 7);
    QCOMPARE(keys.table()->currentColumn(), 2);
    QVERIFY(keys.table()->hasFocus());

    keys.view->gotoLocation(viewtest::locationAt("keys|oem_public_key"));
    QCOMPARE(keys.table()->currentRow(), 4);

    // A location that names no key path selects nothing.
    keys.document.tabs.setCurrentWidget(other);
    keys.view->gotoLocation(viewtest::locationAt("keys"));
    QCOMPARE(keys.document.tabs.currentWidget(), keys.view);
    // The bare group location switches to the Keys tab but keeps the row selected before.
    QCOMPARE(keys.table()->currentRow(), 4);
}

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(TstVxKeyPairView)
#include "tst_vxkeypairview.moc"
