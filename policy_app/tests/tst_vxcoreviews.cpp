// The CM4 and CM0+ image views on the fixture project: bindings, tips, the
// enabled, visible and label states, notice marks and locations, the peer
// key dialog, the debug port without a debug option, and undo.

#include "configurator_core/undo/vxundostack.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_model/vxpolicytexts.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/undotestfixture.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// Both image views in the tab widget, built before the policy is opened as
// the main window builds them.
struct ImageViews
{
    // Creates both views on the shared document's manager and parents them to the document's tab
    // widget, which then owns and deletes them. They exist before the policy is opened, so they
    // see the load the way the main window's views do. Passing openNow as false leaves opened
    // false until open() is called, so a caller can first build objects that must exist before the
    // load, such as an undo stack.
    explicit ImageViews(const QString& policy = viewtest::dualImagePolicy, bool openNow = true)
    {
        cm4 = new VxCoreCM4View(&document.manager, &document.tabs);
        cm0p = new VxCoreCM0PlusView(&document.manager, &document.tabs);
        // Each tab takes the view's own title. Later checks compare the current tab widget against
        // cm4 or cm0p, so both views must be in the tab widget.
        document.tabs.addTab(cm4, cm4->title());
        document.tabs.addTab(cm0p, cm0p->title());
        if (openNow)
            open(policy);
    }

    // Returns false without touching the document when the fixture project could not be set up.
    // Otherwise it succeeds when the document reports a successful open. The result is also kept
    // in opened, so a caller can check it after the constructor has opened the policy on its own.
    bool open(const QString& policy = viewtest::dualImagePolicy)
    {
        opened = project.isValid() && document.open(project.policyPath(policy)).isSuccess();
        return opened;
    }

    // Any name other than "cm4", including a misspelled one, selects the CM0+ view. The cast to
    // the common VxCoreView base lets callers use findChild and the other base members without
    // knowing which view they hold.
    VxCoreView* view(const QString& name) const
    {
        return name == QLatin1String("cm4") ? static_cast<VxCoreView*>(cm4) : static_cast<VxCoreView*>(cm0p);
    }

    // "group.property" of the configuration.
    VxProperty* property(const QString& path)
    {
        // "bootloader.sramStart" splits into the group "bootloader" and the property "sramStart".
        // QStringList::value returns an empty string for a missing index, so a path without a dot
        // looks up a property with an empty name.
        const QStringList parts = path.split(QLatin1Char('.'));
        VxProperties* group = document.configuration.group(parts.value(0));
        // An unknown group gives a null group and therefore nullptr here. An unknown property name
        // within a known group is left to findProperty.
        return group ? group->findProperty(parts.value(1)) : nullptr;
    }

    // "group.property=value;..." set directly, then refreshed as after a load.
    bool apply(const QString& settings)
    {
        // Rows with no setup pass an empty string. Returning early also skips the refresh below,
        // so the views keep the state they had right after opening.
        if (settings.isEmpty())
            return true;
        // Each entry is "path=value". For example, "debug.m4_debug_option=AllowedByCertificte"
        // sets the property debug.m4_debug_option from the string "AllowedByCertificte". The
        // property's setValue decides whether it accepts the text. The first refusal returns
        // false, and any entries already set stay set.
        for (const QString& setting : settings.split(QLatin1Char(';'))) {
            const int equals = setting.indexOf(QLatin1Char('='));
            VxProperty* target = property(setting.left(equals));
            if (!target || !target->setValue(QVariant(setting.mid(equals + 1))))
                return false;
        }
        // The values went straight into the properties and never passed through the widgets. This
        // refresh makes the views recompute their enabled, visible and label states from those
        // values before a check reads them.
        document.configuration.onConfigLoaded();
        return true;
    }

    // Declared before document, so the document, with its tab widget and both views, is destroyed
    // first and the project files are destroyed after it.
    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    // Raw pointers into the tab widget's children. They stay valid as long as document lives.
    VxCoreCM4View* cm4 = nullptr;
    VxCoreCM0PlusView* cm0p = nullptr;
    bool opened = false;
};

// Empties the field with select-all and a Delete key press, then types one character at a time.
// The line edit's validator therefore judges every keystroke as it would a user's. Nothing is
// committed until Return or a loss of focus.
void typeText(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// As the user picks an entry: the current entry changes, then the box reports the activation.
void pick(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // setCurrentIndex alone does not emit activated, because Qt emits that signal only for user
    // interaction. The helper emits it by hand so that views listening for a user's choice commit
    // the value. The signal goes out even when the index did not change, which the open-debug-port
    // check relies on.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Gives each widget kind the string form used in the bindings data's "shown" column. Checkable
// buttons and group boxes map to "true" or "false", and any other widget type gives an empty
// string.
QString shownText(QWidget* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(field))
        return button->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto* group = qobject_cast<QGroupBox*>(field))
        return group->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

bool isMarked(QLineEdit* edit)
{
    // Any action on the line edit counts as a mark, so a notice mark is expected to arrive as an
    // added action. Two notices on one field must still leave a single action.
    return !edit->actions().isEmpty();
}

bool isMarked(QComboBox* combo)
{
    // A combo box's mark is an icon on its current item. A box with no current entry (index -1)
    // counts as unmarked.
    return combo->currentIndex() >= 0 && !combo->itemIcon(combo->currentIndex()).isNull();
}

// The form names of the bound fields that the views rename "group|property"
// (g is the view's own image group).
QString fieldName(const QString& view, const QString& formName)
{
    // These form names map to the same "group|property" object name in both views. For example,
    // the CM0+ view's copy of leCM4BootStart is also "cm4|boot_address".
    static const QMap<QString, QString> fixed {
        {"leCM0PBootStart", "cm0p|boot_address"},       {"leCM0PBootSize", "cm0p|boot_size"},
        {"cbCM0PDebugOption", "cm0p|m0p_debug_option"}, {"cbCM0PDebugKeyId", "cm0p|m0p_key"},
        {"leCM4BootStart", "cm4|boot_address"},         {"leCM4BootSize", "cm4|boot_size"},
        {"cbCM4DebugOption", "cm4|m4_debug_option"},    {"cbCM4DebugKeyId", "cm4|m4_key"},
        {"leCM0PUpgradeStart", "cm0p|upgrade_address"}, {"leCM0PUpgradeSize", "cm0p|upgrade_size"},
        {"leCM4UpgradeStart", "cm4|upgrade_address"},   {"leCM4UpgradeSize", "cm4|upgrade_size"}};
    // These names take the asking view's group as prefix. fieldName("cm0p", "leImgVer") gives
    // "cm0p|version", while fieldName("cm4", "leImgVer") gives "cm4|version".
    static const QMap<QString, QString> own {{"cbSigningId", "boot_auth"},
                                             {"leMonotonicCounterId", "monotonic"},
                                             {"leRollbackCounter", "rollback_counter"},
                                             {"leImgVer", "version"},
                                             {"chUpgrade", "upgrade"},
                                             {"cbExternMemory", "smif_id"},
                                             {"chEncryptUpdateImg", "encrypt"}};
    if (fixed.contains(formName))
        return fixed.value(formName);
    if (own.contains(formName))
        return view + QLatin1Char('|') + own.value(formName);
    // The RAM protector fields are renamed only under "cm0p". In the CM4 view,
    // "leRAMProtectorSize" keeps its form name, which is how the states data finds it there to
    // check that it is hidden.
    if (view == QLatin1String("cm0p") && formName == QLatin1String("leRAMProtectorAddress"))
        return QStringLiteral("cm0p|sramStart");
    if (view == QLatin1String("cm0p") && formName == QLatin1String("leRAMProtectorSize"))
        return QStringLiteral("cm0p|sramSize");
    // Labels, group boxes and other unrenamed widgets are looked up by their form names unchanged.
    return formName;
}

QJsonObject savedPort(viewtest::PolicyDocument& document, const QString& port)
{
    // Reads what saving would write rather than what the property reports, so the checks see the
    // permission and control pair exactly as it goes to disk. A missing "debug" or port key yields
    // an empty object, and the string comparisons then fail instead of crashing.
    const QByteArray bytes = document.manager.serialize().value();
    return QJsonDocument::fromJson(bytes).object().value("debug").toObject().value(port).toObject();
}

} // namespace

// Each slot builds its own ImageViews, so no widget or document state carries over from one test
// to the next. QtTest runs each _data slot to feed the test of the same name.
class TstVxCoreViews : public QObject
{
    Q_OBJECT

private slots:
    void fixturePoliciesAreValid_data();
    void fixturePoliciesAreValid();
    void tabVisibleFlag();
    void titlesAndTips();
    void bindings_data();
    void bindings();
    void validatorAndRefusedValue();
    void states_data();
    void states();
    void upgradeCheckBoxDisablesAtOnce();
    void noticeMarks();
    void realNoticesMarkedAndCleared();
    void locations();
    void singleImageIgnoresCm4Notices();
    void encryptPeerDialog_data();
    void encryptPeerDialog();
    void openDebugPortShowsNoOption();
    void undoBringsBackFieldAndPolicy();
};

void TstVxCoreViews::fixturePoliciesAreValid_data()
{
    // singleImage is the value that configuration.isSingleImage() must report for the policy.
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("singleImage");
    QTest::newRow("dual image") << viewtest::dualImagePolicy << false;
    QTest::newRow("single image") << viewtest::singleImagePolicy << true;
    QTest::newRow("debugging disabled") << viewtest::debugDisabledPolicy << false;
}

// The other tests change one thing at a time from a policy without notices.
void TstVxCoreViews::fixturePoliciesAreValid()
{
    QFETCH(QString, policy);
    QFETCH(bool, singleImage);
    ImageViews views(policy);
    QVERIFY(views.opened);
    QCOMPARE(views.document.configuration.isSingleImage(), singleImage);
    // Each notice is listed as its location's first path element plus its message. If a fixture
    // ever raises notices, the failing comparison prints which group complained and why.
    QStringList found;
    for (const VxNotice& notice : views.document.notices())
        found << notice.location()->path().value(0) + QStringLiteral(": ") + notice.message();
    QCOMPARE(found, QStringList());
    // Opening must not count as an edit. Later checks of modifiedChanged and isModified start from
    // this clean state.
    QVERIFY(!views.document.configuration.isModified());
}

void TstVxCoreViews::tabVisibleFlag()
{
    ImageViews views;
    QVERIFY(views.cm4->isTabVisible());
    // tabVisibleChanged must fire only on a real change. Setting true on a visible view emits
    // nothing, two falses in a row emit once, and going back to true brings the count to two.
    QSignalSpy changed(views.cm4, &VxViewWrapper::tabVisibleChanged);
    views.cm4->setTabVisible(true);
    QCOMPARE(changed.count(), 0);
    views.cm4->setTabVisible(false);
    views.cm4->setTabVisible(false);
    QCOMPARE(changed.count(), 1);
    views.cm4->setTabVisible(true);
    QCOMPARE(changed.count(), 2);
}

void TstVxCoreViews::titlesAndTips()
{
    ImageViews views;
    QVERIFY(views.opened);
    QCOMPARE(views.cm4->title(), QStringLiteral("CM4 Configuration"));
    QCOMPARE(views.cm0p->title(), QStringLiteral("CM0+ Configuration"));

    // A missing widget gives "<no name>" instead of a null dereference, so a failed comparison
    // names the field that could not be found.
    auto tip = [&views](const QString& view, const QString& field) {
        auto* widget = views.view(view)->findChild<QWidget*>(field);
        return widget ? widget->statusTip() : QStringLiteral("<no %1>").arg(field);
    };
    QCOMPARE(tip("cm4", "cm4|boot_size"),
             QStringLiteral("The Size must be multiple of 0x400 and in range 0x01-0x7fffffff."));
    QCOMPARE(tip("cm4", "cm4|boot_address"),
             QStringLiteral("The Address must be multiple of 0x400 and in range 0x00-0x7fffffff."));
    // The two views give the monotonic counter different ranges: 8-15 on the CM4 view and 0-15 on
    // the CM0+ view.
    QCOMPARE(tip("cm4", "cm4|monotonic"), QStringLiteral("The Monotonic counter ID range 8-15."));
    QCOMPARE(tip("cm0p", "cm0p|monotonic"), QStringLiteral("The Monotonic counter ID range 0-15."));
    QCOMPARE(tip("cm0p", "cm0p|sramStart"),
             QStringLiteral("The Protection RAM address must be aligned with size and in range 0x00-0x7fffffff."));
    QCOMPARE(tip("cm0p", "cm0p|sramSize"),
             QStringLiteral("The Protection RAM size must be power of 2 and in range 0x00-0x7fffffff."));

    // The combo boxes and radio buttons show the policy model's texts.
    auto* memory = views.cm4->findChild<QComboBox*>("cm4|smif_id");
    QVERIFY(memory);
    // The item index matches the SMIF number at the start of the text: item 0 is "0 - ...", item 4
    // is "4 - ...".
    QCOMPARE(memory->itemText(0), QStringLiteral("0 - SMIF Disabled"));
    QCOMPARE(memory->itemText(4), QStringLiteral("4 - Slave Select 4"));
    // The encryption key radio buttons keep their form names; they are not renamed to
    // "group|property".
    QCOMPARE(views.cm4->findChild<QAbstractButton*>("rbKey1")->text(), QStringLiteral("Unique Device Key (ID 1)"));
    QCOMPARE(views.cm4->findChild<QAbstractButton*>("rbKey12")->text(), QStringLiteral("Group Encryption Key (ID 12)"));
}

void TstVxCoreViews::bindings_data()
{
    // Columns: view is the view searched; setup is applied before editing; field is the widget's
    // object name; property is the "group.property" path checked afterwards; input is typed,
    // picked or toggled; stored is the property's valueText afterwards; shown is the widget's text
    // afterwards. The property's group can differ from the view. The CM0+ RAM protector fields
    // live in the bootloader group, and both debug options live in the debug group.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // Line edits (committed by Return), in the property's display form.
    QTest::newRow("cm4 boot address hex") << "cm4"
                                          << ""
                                          << "cm4|boot_address"
                                          << "cm4.boot_address"
                                          << "0x10400"
                                          << "0x10400"
                                          << "0x10400";
    // Decimal input is stored and shown in hex: 66560 = 65536 + 1024 = 0x10000 + 0x400 = 0x10400.
    QTest::newRow("cm4 boot address decimal") << "cm4"
                                              << ""
                                              << "cm4|boot_address"
                                              << "cm4.boot_address"
                                              << "66560"
                                              << "0x10400"
                                              << "0x10400";
    QTest::newRow("cm4 boot size") << "cm4"
                                   << ""
                                   << "cm4|boot_size"
                                   << "cm4.boot_size"
                                   << "0x50000"
                                   << "0x50000"
                                   << "0x50000";
    QTest::newRow("cm4 upgrade address") << "cm4"
                                         << ""
                                         << "cm4|upgrade_address"
                                         << "cm4.upgrade_address"
                                         << "0x18000000"
                                         << "0x18000000"
                                         << "0x18000000";
    QTest::newRow("cm0p boot size") << "cm0p"
                                    << ""
                                    << "cm0p|boot_size"
                                    << "cm0p.boot_size"
                                    << "0x40000"
                                    << "0x40000"
                                    << "0x40000";
    // 262144 is 4 × 65536 = 0x40000, so the stored text switches to hex.
    QTest::newRow("cm0p upgrade size") << "cm0p"
                                       << ""
                                       << "cm0p|upgrade_size"
                                       << "cm0p.upgrade_size"
                                       << "262144"
                                       << "0x40000"
                                       << "0x40000";
    QTest::newRow("cm4 monotonic") << "cm4"
                                   << ""
                                   << "cm4|monotonic"
                                   << "cm4.monotonic"
                                   << "9"
                                   << "9"
                                   << "9";
    QTest::newRow("cm0p rollback counter") << "cm0p"
                                           << ""
                                           << "cm0p|rollback_counter"
                                           << "cm0p.rollback_counter"
                                           << "3"
                                           << "3"
                                           << "3";
    QTest::newRow("cm4 image version") << "cm4"
                                       << ""
                                       << "cm4|version"
                                       << "cm4.version"
                                       << "2.0.1"
                                       << "2.0.1"
                                       << "2.0.1";
    QTest::newRow("cm0p protection RAM address") << "cm0p"
                                                 << ""
                                                 << "cm0p|sramStart"
                                                 << "bootloader.sramStart"
                                                 << "0x8040000"
                                                 << "0x8040000"
                                                 << "0x8040000";
    // 32768 = 0x8000. Like the image sizes, this bootloader property keeps the hex form.
    QTest::newRow("cm0p protection RAM size") << "cm0p"
                                              << ""
                                              << "cm0p|sramSize"
                                              << "bootloader.sramSize"
                                              << "32768"
                                              << "0x8000"
                                              << "0x8000";
    // The leading space and the backslashes survive, so the peer path field stores its text with
    // no trimming or separator change. The setup turns encryption on so that the field is enabled.
    QTest::newRow("peer path as typed") << "cm4"
                                        << "cm4.encrypt=true"
                                        << "leEncryptKeyPeer"
                                        << "cm4.encrypt_peer"
                                        << " ..\\keys\\peer key.pem"
                                        << " ..\\keys\\peer key.pem"
                                        << " ..\\keys\\peer key.pem";
    // The setup turns the watchdog on first, because with the watchdog off the timeout field is
    // disabled (see the states data).
    QTest::newRow("watchdog timeout") << "cm0p"
                                      << "cm0p.wdt_enable=true"
                                      << "leWDTimeout"
                                      << "cm0p.wdt_timeout"
                                      << "6000"
                                      << "6000"
                                      << "6000";

    // Combo boxes, check boxes, radio buttons and group boxes commit at once.
    QTest::newRow("cm4 signing key") << "cm4"
                                     << ""
                                     << "cm4|boot_auth"
                                     << "cm4.boot_auth"
                                     << "Key 8"
                                     << "8"
                                     << "Key 8";
    QTest::newRow("cm0p external memory") << "cm0p"
                                          << ""
                                          << "cm0p|smif_id"
                                          << "cm0p.smif_id"
                                          << "1 - Slave Select 1"
                                          << "1"
                                          << "1 - Slave Select 1";
    QTest::newRow("cm4 debug option") << "cm4"
                                      << ""
                                      << "cm4|m4_debug_option"
                                      << "debug.m4_debug_option"
                                      << "Allow by Certificate"
                                      << "Allow by Certificate"
                                      << "Allow by Certificate";
    QTest::newRow("cm0p debug option") << "cm0p"
                                       << ""
                                       << "cm0p|m0p_debug_option"
                                       << "debug.m0p_debug_option"
                                       << "Disable"
                                       << "Disable"
                                       << "Disable";
    // The key box is enabled only while the CM4 debug option holds AllowedByCertificte, so the
    // setup sets that first.
    QTest::newRow("cm4 debug key") << "cm4"
                                   << "debug.m4_debug_option=AllowedByCertificte"
                                   << "cm4|m4_key"
                                   << "debug.m4_key"
                                   << "Key 7"
                                   << "7"
                                   << "Key 7";
    // For buttons, input is the state wanted after one click. The button must start in the
    // opposite state, here checked.
    QTest::newRow("cm4 upgrade off") << "cm4"
                                     << ""
                                     << "cm4|upgrade"
                                     << "cm4.upgrade"
                                     << "false"
                                     << "false"
                                     << "false";
    QTest::newRow("cm0p encrypt on") << "cm0p"
                                     << ""
                                     << "cm0p|encrypt"
                                     << "cm0p.encrypt"
                                     << "true"
                                     << "true"
                                     << "true";
    // Clicking the group key radio button stores its key id, 12, in encrypt_key_id, while the
    // button itself reads as checked.
    QTest::newRow("group key radio") << "cm4"
                                     << "cm4.encrypt=true"
                                     << "rbKey12"
                                     << "cm4.encrypt_key_id"
                                     << "true"
                                     << "12"
                                     << "true";
    // Group boxes are set with setChecked rather than clicked.
    QTest::newRow("watchdog group") << "cm0p"
                                    << ""
                                    << "gbWDT"
                                    << "cm0p.wdt_enable"
                                    << "true"
                                    << "true"
                                    << "true";
    QTest::newRow("set image OK") << "cm0p"
                                  << "cm0p.wdt_enable=true"
                                  << "chSetImgOk"
                                  << "cm0p.set_img_ok"
                                  << "false"
                                  << "false"
                                  << "false";
}

void TstVxCoreViews::bindings()
{
    QFETCH(QString, view);
    QFETCH(QString, setup);
    QFETCH(QString, field);
    QFETCH(QString, property);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    ImageViews views;
    QVERIFY(views.opened);
    QVERIFY(views.apply(setup));
    VxProperty* target = views.property(property);
    QVERIFY(target);
    auto* widget = views.view(view)->findChild<QWidget*>(field);
    QVERIFY2(widget, qPrintable(field));
    // Each row's setup must make the field editable, or the input could not reach the property.
    QVERIFY2(widget->isEnabled(), "the field is editable");
    const QString before = target->valueText();
    // Makes sure the input really changes the value, so the later stored comparison cannot pass
    // just because nothing happened.
    QVERIFY(before != stored);
    QSignalSpy described(&views.document.configuration, &VxConfigurationBase::configurationChanged);

    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        typeText(edit, input);
        QCOMPARE(target->valueText(), before); // nothing until editing finishes
        // Return ends the edit, and the typed text is committed only at that point.
        QTest::keyClick(edit, Qt::Key_Return);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        pick(combo, input);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Requires the opposite starting state, so the one click lands on the value named by
        // input.
        QCOMPARE(button->isChecked(), input != QLatin1String("true"));
        button->click();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setChecked(input == QLatin1String("true"));
    }

    QCOMPARE(target->valueText(), stored);
    QCOMPARE(shownText(widget), shown);
    // Named fields describe the edit on their own tab.
    QVERIFY(described.count() >= 1);
    // Only renamed fields, those with '|' in the object name, are checked for the tab name. For
    // example, an edit of a field on the CM0+ view must produce a description ending "on CM0+
    // Configuration tab.".
    if (field.contains(QLatin1Char('|'))) {
        const QString tab
            = view == QLatin1String("cm4") ? QStringLiteral("CM4 Configuration") : QStringLiteral("CM0+ Configuration");
        QVERIFY2(described.first().at(0).toString().endsWith(QStringLiteral("on %1 tab.").arg(tab)),
                 qPrintable(described.first().at(0).toString()));
    }
}

void TstVxCoreViews::validatorAndRefusedValue()
{
    ImageViews views;
    QVERIFY(views.opened);
    auto* address = views.cm4->findChild<QLineEdit*>("cm4|boot_address");
    // 'G' is not a hex digit, so the validator refuses that keystroke and leaves "0x4".
    typeText(address, "0x4G");
    QCOMPARE(address->text(), QStringLiteral("0x4"));

    // The validator lets a number through that the property refuses: the field shows the stored value again.
    auto* size = views.cm0p->findChild<QLineEdit*>("cm0p|boot_size");
    const QString before = size->text();
    QSignalSpy described(&views.document.configuration, &VxConfigurationBase::configurationChanged);
    // 4294967296 is 2^32. It is all digits, so the validator accepts it, but it lies beyond the
    // 0x7fffffff upper limit given in the field tips, so the property refuses it. No description
    // is sent, and the field is put back to the stored text.
    typeText(size, "4294967296");
    QTest::keyClick(size, Qt::Key_Return);
    QCOMPARE(size->text(), before);
    QCOMPARE(views.document.configuration.cm0p.boot_size.valueText(), before);
    QCOMPARE(described.count(), 0);
}

void TstVxCoreViews::states_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("state"); // enabled, visible, text or title
    QTest::addColumn<QString>("expected");

    // dual and single choose the fixture policy; m4 and m0p are prefixes for the debug option
    // setups in the loop below.
    const QString dual = viewtest::dualImagePolicy;
    const QString single = viewtest::singleImagePolicy;
    const QString m4 = QStringLiteral("debug.m4_debug_option=");
    const QString m0p = QStringLiteral("debug.m0p_debug_option=");

    // Enabled states.
    QTest::newRow("cm4 upgrade on") << dual << ""
                                    << "cm4"
                                    << "leCM4UpgradeStart"
                                    << "enabled"
                                    << "true";
    QTest::newRow("cm4 upgrade off") << dual << "cm4.upgrade=false"
                                     << "cm4"
                                     << "leCM4UpgradeSize"
                                     << "enabled"
                                     << "false";
    QTest::newRow("cm0p upgrade off") << dual << "cm0p.upgrade=false"
                                      << "cm0p"
                                      << "leCM0PUpgradeStart"
                                      << "enabled"
                                      << "false";
    QTest::newRow("cm4 encrypt off") << dual << ""
                                     << "cm4"
                                     << "bEncryptKeyPeer"
                                     << "enabled"
                                     << "false";
    QTest::newRow("cm4 encrypt on") << dual << "cm4.encrypt=true"
                                    << "cm4"
                                    << "rbKey12"
                                    << "enabled"
                                    << "true";
    QTest::newRow("cm0p encrypt on") << dual << "cm0p.encrypt=true"
                                     << "cm0p"
                                     << "lEncryptKeyPeer"
                                     << "enabled"
                                     << "true";
    // Every debug option makes three rows: the CM4 view's key box, the CM0+ view's key box, and
    // the CM4 key box that the CM0+ view shows for a single-image policy. The expected value is
    // "true" only for AllowedByCertificte, so four options give twelve rows.
    for (const char* option : {"Enabled", "Disabled", "AllowedByFirmware", "AllowedByCertificte"}) {
        const QString expected = QLatin1String(option) == QLatin1String("AllowedByCertificte") ? "true" : "false";
        QTest::addRow("cm4 key with %s", option) << dual << m4 + option << "cm4"
                                                 << "cbCM4DebugKeyId"
                                                 << "enabled" << expected;
        QTest::addRow("cm0p key with %s", option) << dual << m0p + option << "cm0p"
                                                  << "cbCM0PDebugKeyId"
                                                  << "enabled" << expected;
        QTest::addRow("single cm4 key with %s", option) << single << m4 + option << "cm0p"
                                                        << "cbCM4DebugKeyId"
                                                        << "enabled" << expected;
    }
    QTest::newRow("cm0p watchdog off") << dual << ""
                                       << "cm0p"
                                       << "leWDTimeout"
                                       << "enabled"
                                       << "false";
    QTest::newRow("cm0p watchdog on") << dual << "cm0p.wdt_enable=true"
                                      << "cm0p"
                                      << "leWDTimeout"
                                      << "enabled"
                                      << "true";
    // In a dual-image policy the CM0+ start address is editable. In a single-image policy, the
    // CM0+ view disables both the CM0+ and the CM4 start fields, while the CM4 view keeps its own
    // start editable.
    QTest::newRow("dual cm0p start") << dual << ""
                                     << "cm0p"
                                     << "leCM0PBootStart"
                                     << "enabled"
                                     << "true";
    QTest::newRow("single cm0p start") << single << ""
                                       << "cm0p"
                                       << "leCM0PBootStart"
                                       << "enabled"
                                       << "false";
    QTest::newRow("single cm4 start") << single << ""
                                      << "cm0p"
                                      << "leCM4BootStart"
                                      << "enabled"
                                      << "false";
    QTest::newRow("cm4 view own start") << single << ""
                                        << "cm4"
                                        << "leCM4BootStart"
                                        << "enabled"
                                        << "true";

    // Visibility.
    for (const char* hidden : {"lCM0PBootStart", "leCM0PBootSize", "cbCM0PDebugOption", "cbCM0PDebugKeyId",
                               "leCM0PUpgradeStart", "lCM0PUpgradeSize", "gbWDT", "gbSRAM", "leRAMProtectorSize"})
        QTest::addRow("cm4 hides %s", hidden) << dual << ""
                                              << "cm4" << hidden << "visible"
                                              << "false";
    for (const char* shown : {"leCM4BootStart", "leCM4BootSize", "cbCM4DebugOption", "leCM4UpgradeSize"})
        QTest::addRow("cm4 shows %s", shown) << dual << ""
                                             << "cm4" << shown << "visible"
                                             << "true";
    // The dual fixture uses no setup for this row and shows the set-image-OK box. After
    // upgrade_mode is set to OVERWRITE the box hides, and the single-image fixture hides it
    // without any setup.
    QTest::newRow("SWAP shows set image OK") << dual << ""
                                             << "cm0p"
                                             << "chSetImgOk"
                                             << "visible"
                                             << "true";
    QTest::newRow("OVERWRITE hides set image OK") << dual << "bootloader.upgrade_mode=OVERWRITE"
                                                  << "cm0p"
                                                  << "chSetImgOk"
                                                  << "visible"
                                                  << "false";
    QTest::newRow("single OVERWRITE") << single << ""
                                      << "cm0p"
                                      << "chSetImgOk"
                                      << "visible"
                                      << "false";
    // In the CM0+ view, the CM4 start and debug widgets are hidden for a dual-image policy and
    // shown for a single-image one. The CM0+ debug widgets below do the opposite.
    for (const char* widget : {"lCM4BootStart", "leCM4BootStart", "lCM4DebugOption", "cbCM4DebugOption",
                               "lCM4DebugKeyId", "cbCM4DebugKeyId"}) {
        QTest::addRow("dual cm0p hides %s", widget) << dual << ""
                                                    << "cm0p" << widget << "visible"
                                                    << "false";
        QTest::addRow("single cm0p shows %s", widget) << single << ""
                                                      << "cm0p" << widget << "visible"
                                                      << "true";
    }
    for (const char* widget : {"lCM0PDebugOption", "cbCM0PDebugOption", "lCM0PDebugKeyId", "cbCM0PDebugKeyId"}) {
        QTest::addRow("dual cm0p shows %s", widget) << dual << ""
                                                    << "cm0p" << widget << "visible"
                                                    << "true";
        QTest::addRow("single cm0p hides %s", widget) << single << ""
                                                      << "cm0p" << widget << "visible"
                                                      << "false";
    }
    // The CM4 size and upgrade widgets never show in the CM0+ view, whichever policy is open.
    for (const char* widget : {"leCM4BootSize", "lCM4UpgradeStart", "leCM4UpgradeSize"}) {
        QTest::addRow("dual cm0p never %s", widget) << dual << ""
                                                    << "cm0p" << widget << "visible"
                                                    << "false";
        QTest::addRow("single cm0p never %s", widget) << single << ""
                                                      << "cm0p" << widget << "visible"
                                                      << "false";
    }

    // Labels.
    QTest::newRow("cm4 boot start") << dual << ""
                                    << "cm4"
                                    << "lCM4BootStart"
                                    << "text"
                                    << "Start address:";
    QTest::newRow("cm4 upgrade size") << dual << ""
                                      << "cm4"
                                      << "lCM4UpgradeSize"
                                      << "text"
                                      << "Slot size (bytes):";
    QTest::newRow("cm0p boot size") << dual << ""
                                    << "cm0p"
                                    << "lCM0PBootSize"
                                    << "text"
                                    << "Slot size (bytes):";
    QTest::newRow("cm0p upgrade start") << dual << ""
                                        << "cm0p"
                                        << "lCM0PUpgradeStart"
                                        << "text"
                                        << "Start address:";
    // With a single-image policy, the CM0+ view's CM4 start label gains the "CM4" prefix, and the
    // watchdog group's title names CM4 instead of CM0+.
    QTest::newRow("single cm4 start label") << single << ""
                                            << "cm0p"
                                            << "lCM4BootStart"
                                            << "text"
                                            << "CM4 start address:";
    QTest::newRow("dual watchdog") << dual << ""
                                   << "cm0p"
                                   << "gbWDT"
                                   << "title"
                                   << "Start WDT in CM0+:";
    QTest::newRow("single watchdog") << single << ""
                                     << "cm0p"
                                     << "gbWDT"
                                     << "title"
                                     << "Start WDT in CM4:";
}

void TstVxCoreViews::states()
{
    QFETCH(QString, policy);
    QFETCH(QString, setup);
    QFETCH(QString, view);
    QFETCH(QString, widget);
    QFETCH(QString, state);
    QFETCH(QString, expected);

    ImageViews views(policy);
    QVERIFY(views.opened);
    QVERIFY(views.apply(setup));
    // The data uses form names, and fieldName turns them into the object names the view actually
    // carries.
    auto* target = views.view(view)->findChild<QWidget*>(fieldName(view, widget));
    QVERIFY2(target, qPrintable(widget));
    QString actual;
    // Any state other than enabled, visible or text is read as a group box title.
    if (state == QLatin1String("enabled"))
        actual = target->isEnabled() ? "true" : "false";
    else if (state == QLatin1String("visible"))
        actual = target->isHidden() ? "false" : "true";
    else if (state == QLatin1String("text"))
        actual = qobject_cast<QLabel*>(target)->text();
    else
        actual = qobject_cast<QGroupBox*>(target)->title();
    QCOMPARE(actual, expected);
}

void TstVxCoreViews::upgradeCheckBoxDisablesAtOnce()
{
    ImageViews views;
    QVERIFY(views.opened);
    auto* upgrade = views.cm4->findChild<QAbstractButton*>("cm4|upgrade");
    auto* start = views.cm4->findChild<QLineEdit*>("cm4|upgrade_address");
    const QString address = start->text();
    QVERIFY(start->isEnabled());
    // There is no refresh call here: the click alone must disable the upgrade address at once, and
    // the address text stays as it was.
    upgrade->click();
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), address);

    // Choosing "Allow by Certificate" enables the key box at once, any other option disables it.
    auto* option = views.cm4->findChild<QComboBox*>("cm4|m4_debug_option");
    auto* key = views.cm4->findChild<QComboBox*>("cm4|m4_key");
    // Each pick goes through activated, so the key box must follow the option immediately, with no
    // reload.
    pick(option, "Allow by Certificate");
    QVERIFY(key->isEnabled());
    pick(option, "Allow by Firmware");
    QVERIFY(!key->isEnabled());
}

void TstVxCoreViews::noticeMarks()
{
    ImageViews views;
    QVERIFY(views.opened);
    auto* start = views.cm4->findChild<QLineEdit*>("cm4|boot_address");
    auto* monotonic = views.cm4->findChild<QLineEdit*>("cm4|monotonic");
    auto* signing = views.cm4->findChild<QComboBox*>("cm4|boot_auth");
    auto* ram = views.cm0p->findChild<QLineEdit*>("cm0p|sramStart");
    auto* memory = views.cm0p->findChild<QComboBox*>("cm0p|smif_id");

    // The list covers duplicate notices on one field, a warning next to errors, a cm0p field the
    // CM4 view also carries, and notices for the debug and bootloader groups. Both views receive
    // the whole list, as the window broadcasts it.
    const VxNotices notices {
        viewtest::noticeAt("cm4|boot_address"),    viewtest::noticeAt("cm4|boot_address"),
        viewtest::noticeAt("cm4|boot_auth"),       viewtest::noticeAt("cm4|boot_auth"),
        viewtest::noticeAt("cm0p|sramStart"),      viewtest::noticeAt("cm0p|smif_id", VxNoticeType::warning()),
        viewtest::noticeAt("cm0p|boot_address"),   viewtest::noticeAt("debug|m4_key"),
        viewtest::noticeAt("bootloader|sramStart")};
    views.cm4->showNotices(notices);
    views.cm0p->showNotices(notices);

    QCOMPARE(start->actions().size(), 1); // two notices, one mark
    QVERIFY(isMarked(signing));
    // Only the current item of the signing box carries the icon, so exactly one item out of all of
    // them has one.
    int icons = 0;
    for (int i = 0; i < signing->count(); ++i)
        icons += signing->itemIcon(i).isNull() ? 0 : 1;
    QCOMPARE(icons, 1);
    QVERIFY(!isMarked(monotonic));
    QVERIFY(isMarked(ram));
    // A warning marks its field just like an error does.
    QVERIFY(isMarked(memory));
    // Each view marks only its own group's fields, also where the other view has the same field.
    QVERIFY(!isMarked(views.cm0p->findChild<QLineEdit*>("cm4|boot_address")));
    QVERIFY(!isMarked(views.cm4->findChild<QLineEdit*>("cm0p|boot_address")));

    // A new list replaces the earlier marks rather than adding to them, so the boot address and
    // signing marks disappear.
    views.cm4->showNotices({viewtest::noticeAt("cm4|monotonic")});
    QVERIFY(!isMarked(start));
    QVERIFY(!isMarked(signing));
    QVERIFY(isMarked(monotonic));

    // An empty list clears every mark, in both views.
    views.cm4->showNotices({});
    views.cm0p->showNotices({});
    for (QLineEdit* edit : {start, monotonic, ram})
        QVERIFY(!isMarked(edit));
    QVERIFY(!isMarked(memory));
}

void TstVxCoreViews::realNoticesMarkedAndCleared()
{
    ImageViews views;
    QVERIFY(views.opened);

    auto* start = views.cm4->findChild<QLineEdit*>("cm4|boot_address");
    // 0x100A0004 has its low ten bits equal to 4, so it is not a multiple of 0x400, and validating
    // the document raises a notice on the CM4 boot address.
    typeText(start, "0x100A0004");
    QTest::keyClick(start, Qt::Key_Return);
    const VxNotices notices = views.document.notices();
    QVERIFY(!notices.empty());
    // Marks do not follow edits on their own: the window validates and passes the notices to every
    // view, and the checks repeat that step after each commit.
    views.cm4->showNotices(notices);
    views.cm0p->showNotices(notices);
    QVERIFY(isMarked(start));

    // 0x100A0000 has zero low bits, so it is a multiple of 0x400 and the notice goes away.
    typeText(start, "0x100A0000");
    QTest::keyClick(start, Qt::Key_Return);
    views.cm4->showNotices(views.document.notices());
    QVERIFY(!isMarked(start));
}

void TstVxCoreViews::locations()
{
    ImageViews views;
    QVERIFY(views.opened);
    QTabWidget& window = views.document.tabs;
    // Focus is given only inside an active window, so the tab widget is shown and activated before
    // focusWidget is compared.
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    views.document.tabs.setCurrentWidget(views.cm0p);
    // Both views receive every location, as they do from the window. Only the view owning the
    // group switches to its tab and focuses the field, even when the other tab is current.
    views.cm4->gotoLocation(viewtest::locationAt("cm4|monotonic"));
    views.cm0p->gotoLocation(viewtest::locationAt("cm4|monotonic"));
    QCOMPARE(views.document.tabs.currentWidget(), views.cm4);
    QCOMPARE(QApplication::focusWidget(), views.cm4->findChild<QWidget*>("cm4|monotonic"));

    views.cm4->gotoLocation(viewtest::locationAt("cm0p|sramSize"));
    views.cm0p->gotoLocation(viewtest::locationAt("cm0p|sramSize"));
    QCOMPARE(views.document.tabs.currentWidget(), views.cm0p);
    QCOMPARE(QApplication::focusWidget(), views.cm0p->findChild<QWidget*>("cm0p|sramSize"));

    // The bare group name brings the tab forward and focuses nothing.
    views.cm4->gotoLocation(viewtest::locationAt("cm4"));
    QCOMPARE(views.document.tabs.currentWidget(), views.cm4);
    // The field is focused first. Going to the bare group afterwards must leave that focus where
    // it is.
    views.cm4->gotoLocation(viewtest::locationAt("cm4|monotonic"));
    views.cm4->gotoLocation(viewtest::locationAt("cm4"));
    QCOMPARE(QApplication::focusWidget(), views.cm4->findChild<QWidget*>("cm4|monotonic"));

    // Other groups are not the image views' business.
    views.cm4->gotoLocation(viewtest::locationAt("debug|m4_key"));
    views.cm0p->gotoLocation(viewtest::locationAt("keys|key6"));
    QCOMPARE(views.document.tabs.currentWidget(), views.cm4);
}

void TstVxCoreViews::singleImageIgnoresCm4Notices()
{
    ImageViews views(viewtest::singleImagePolicy);
    QVERIFY(views.opened);
    QVERIFY(views.document.configuration.isSingleImage());
    // The main window shows no CM4 tab for a single-image policy.
    views.document.tabs.removeTab(views.document.tabs.indexOf(views.cm4));
    views.cm4->setTabVisible(false);
    views.document.tabs.setCurrentWidget(views.cm0p);

    auto* cm4Start = views.cm0p->findChild<QLineEdit*>("cm4|boot_address");
    QVERIFY(!cm4Start->isHidden());
    const VxNotices notices {viewtest::noticeAt("cm4|boot_address")};
    views.cm4->showNotices(notices);
    views.cm0p->showNotices(notices);
    // Neither view marks the CM4 start field that the CM0+ view shows for a single-image policy.
    QVERIFY(!isMarked(cm4Start));
    views.cm4->gotoLocation(viewtest::locationAt("cm4|boot_address"));
    views.cm0p->gotoLocation(viewtest::locationAt("cm4|boot_address"));
    // No view brings a tab forward for the CM4 location, and the tab count of one shows the CM4
    // tab was not added back.
    QCOMPARE(views.document.tabs.currentWidget(), views.cm0p);
    QCOMPARE(views.document.tabs.count(), 1);
}

void TstVxCoreViews::encryptPeerDialog_data()
{
    QTest::addColumn<QString>("chosen"); // relative to the project; empty cancels
    QTest::addColumn<QString>("stored"); // empty: unchanged

    // Chosen files are stored relative to the policy folder: "policy/peer.pem" becomes "peer.pem",
    // a file in the sibling keys folder becomes "../keys/peer.pem", and non-ASCII characters are
    // kept as they are.
    QTest::newRow("policy folder") << "policy/peer.pem"
                                   << "peer.pem";
    QTest::newRow("keys folder") << "keys/peer.pem"
                                 << "../keys/peer.pem";
    QTest::newRow("non-ASCII name") << "keys/schlüssel ä.pem"
                                    << "../keys/schlüssel ä.pem";
    QTest::newRow("cancelled") << ""
                               << "";
}

void TstVxCoreViews::encryptPeerDialog()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);

    ImageViews views;
    QVERIFY(views.opened);
    QVERIFY(views.apply("cm0p.encrypt=true"));
    VxPropertyString& peer = views.document.configuration.cm0p.encrypt_peer;
    const QString before = peer.typedValue();
    QSignalSpy changed(&peer, &VxProperty::valueChanged);
    QSignalSpy described(&views.document.configuration, &VxConfigurationBase::configurationChanged);
    QSignalSpy modified(&views.document.configuration, &VxConfigurationBase::modifiedChanged);

    vxtest::ScriptedDialogs dialogs;
    // The scripted dialogs answer the next open-file dialog with this path, and an empty string
    // stands for Cancel. writeFile creates the chosen file under the project and returns its path.
    dialogs.answerFileName(chosen.isEmpty() ? QString() : views.project.writeFile(chosen));
    views.cm0p->findChild<QAbstractButton*>("bEncryptKeyPeer")->click();
    // One click asks for exactly one file, whether the answer is a file or Cancel.
    QCOMPARE(dialogs.count(vxtest::ScriptedDialogs::Kind::OpenFileName), 1);

    if (stored.isEmpty()) {
        // Cancelling leaves the value alone and sends no valueChanged or modifiedChanged at all.
        QCOMPARE(peer.typedValue(), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);
    } else {
        QCOMPARE(peer.typedValue(), stored);
        QCOMPARE(views.cm0p->findChild<QLineEdit*>("leEncryptKeyPeer")->text(), stored);
        // The file choice marks the policy modified, even though no configurationChanged
        // description is sent.
        QVERIFY(views.document.configuration.isModified());
        // The CM4 view's own peer path stays.
        QCOMPARE(views.document.configuration.cm4.encrypt_peer.typedValue(), before);
    }
    QCOMPARE(described.count(), 0); // set without passing a field: no description
}

void TstVxCoreViews::openDebugPortShowsNoOption()
{
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    // Reads the fixture policy from disk and sets the CM4 port to permission "allowed" with
    // control "open", a pair that no entry of the debug option box stands for. It is written out
    // as a new policy so the fixture stays untouched.
    QFile file(project.policyPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject policy = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject debug = policy.value("debug").toObject();
    QJsonObject m4 = debug.value("m4").toObject();
    m4.insert("permission", "allowed");
    m4.insert("control", "open");
    debug.insert("m4", m4);
    policy.insert("debug", debug);
    const QString path = project.writeFile("policy/open_port.json", QJsonDocument(policy).toJson());

    viewtest::PolicyDocument document;
    // Only the CM4 view is built here, on its own document.
    auto* cm4 = new VxCoreCM4View(&document.manager, &document.tabs);
    document.tabs.addTab(cm4, cm4->title());
    QVERIFY_VX(document.open(path));

    auto* option = cm4->findChild<QComboBox*>("cm4|m4_debug_option");
    // With no entry matching the port, the box has no current item. Opening leaves the policy
    // unmodified, and serializing still writes the "allowed" and "open" pair unchanged.
    QCOMPARE(option->currentIndex(), -1);
    QCOMPARE(option->currentText(), QString());
    QVERIFY(!document.configuration.isModified());
    QCOMPARE(savedPort(document, "m4").value("permission").toString(), QStringLiteral("allowed"));
    QCOMPARE(savedPort(document, "m4").value("control").toString(), QStringLiteral("open"));

    // A refresh (as after every load or undo) keeps the box without a choice.
    document.configuration.onConfigLoaded();
    QCOMPARE(option->currentIndex(), -1);

    // Picking the very option the property still holds is applied too.
    QCOMPARE(document.configuration.debug.m4.debug_option.valueText(), QStringLiteral("Allow by Firmware"));
    QSignalSpy described(&document.configuration, &VxConfigurationBase::configurationChanged);
    pick(option, "Allow by Firmware");
    QCOMPARE(option->currentText(), QStringLiteral("Allow by Firmware"));
    QCOMPARE(savedPort(document, "m4").value("permission").toString(), QStringLiteral("allowed"));
    QCOMPARE(savedPort(document, "m4").value("control").toString(), QStringLiteral("firmware"));
    QCOMPARE(described.count(), 1);
    QVERIFY(described.first().at(0).toString().contains("CM4 Configuration tab"));

    // Any other pick goes through the binding as usual.
    QVERIFY_VX(document.open(path));
    QCOMPARE(option->currentIndex(), -1);
    pick(option, "Disable");
    // Choosing Disable writes permission "disabled" through the normal binding.
    QCOMPARE(savedPort(document, "m4").value("permission").toString(), QStringLiteral("disabled"));
    QCOMPARE(option->currentText(), QStringLiteral("Disable"));
}

void TstVxCoreViews::undoBringsBackFieldAndPolicy()
{
    // Built in the window's order: the undo history before the policy is opened.
    ImageViews views(viewtest::dualImagePolicy, false);
    // FakeWindow stands in for the main window as the undo stack's host. The stack is tied to the
    // same manager and configuration as the views.
    undotest::FakeWindow host(&views.document.manager);
    VxUndoStack stack(&host, &views.document.manager, &views.document.configuration);
    QVERIFY(views.open());

    auto* start = views.cm4->findChild<QLineEdit*>("cm4|boot_address");
    const QString before = start->text();
    typeText(start, "0x100A0004");
    QTest::keyClick(start, Qt::Key_Return);
    views.cm4->showNotices(views.document.notices());
    QVERIFY(isMarked(start));
    // The committed edit makes exactly one undo entry. Showing notices adds none.
    QCOMPARE(stack.count(), 1);

    // Undo restores both the property and the field text to the loaded address.
    stack.undo();
    QCOMPARE(start->text(), before);
    QCOMPARE(views.document.configuration.cm4.boot_address.valueText(), before);
    // The window validates after the undo and marks again.
    views.cm4->showNotices(views.document.notices());
    QVERIFY(!isMarked(start));

    // Redo applies the typed address again, and the field shows it exactly as it was typed.
    stack.redo();
    QCOMPARE(start->text(), QStringLiteral("0x100A0004"));
}

// QTEST_MAIN supplies main() with the application object that the widgets, focus and window
// activation require. A Q_OBJECT class declared in a .cpp file needs the include of its generated
// moc file that follows.
QTEST_MAIN(TstVxCoreViews)
#include "tst_vxcoreviews.moc"
