// The Settings menu's two entries, the proxy dialog and the globe label,
// with real widgets and the ambrel fake (the process's one ambrel client).

#include "shared_widgets/errorframe.h"
#include "shared_widgets/proxy/ambrelclient.h"
#include "shared_widgets/proxy/globelabel.h"
#include "shared_widgets/proxy/proxyserversettingsdialog.h"
#include "shared_widgets/proxy/settingsmenumanager.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::OperatingMode;

Q_DECLARE_METATYPE(ProxyMode)

namespace {

QLineEdit* urlEdit(QDialog& dialog)
{
    return dialog.findChild<QLineEdit*>();
}

QRadioButton* button(QDialog& dialog, const QString& text)
{
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
        if (radio->text() == text)
            return radio;
    }
    return nullptr;
}

bool samePixmap(const QPixmap& shown, const QString& resource)
{
    return shown.toImage() == QPixmap(resource).toImage();
}

const QString kInvalidTip = QStringLiteral(
    "Invalid proxy URL. The proxy URL must be in the format http(s)://hostname:port or hostname:port");

} // namespace

class TstProxyWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addToMenuAddsBothEntriesAndLoadsOnce();
    void localContentClick_data();
    void localContentClick();
    void stateShownByActionAndGlobe_data();
    void stateShownByActionAndGlobe();
    void dialogValidity_data();
    void dialogValidity();
    void invalidUrlCannotBeAccepted();
    void passwordIsMaskedAndKept_data();
    void passwordIsMaskedAndKept();
    void proxySettingsAccepted();
    void proxySettingsCancelledOrRefused_data();
    void proxySettingsCancelledOrRefused();
    void loadFailureWarnings_data();
    void loadFailureWarnings();
    void saveFailureWarnsAndStillAnnounces();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList calls() const;
    void writeState(const QString& mode, const QString& proxy) const;
    // A manager with its entries in m_menu, using the fake.
    std::unique_ptr<SettingsMenuManager> addedManager(const ProxyCallback& proxy = {}, const ModeCallback& mode = {});
    AmbrelProvider fakeProvider() const
    {
        return [] { return std::optional<QFileInfo>(QFileInfo(QStringLiteral(SENTREL_FAKE_AMBREL))); };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QMenu> m_menu;
};

void TstProxyWidgets::initTestCase()
{
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
        qunsetenv(name);
    QVERIFY(m_dir.isValid());
    qputenv("AMBREL_STATE", QFile::encodeName(path("state")));
    qputenv("AMBREL_LOG", QFile::encodeName(path("log")));
    AmbrelClient::instance(QFileInfo(QStringLiteral(SENTREL_FAKE_AMBREL)));
}

void TstProxyWidgets::init()
{
    qunsetenv("AMBREL_EXIT");
    qunsetenv("AMBREL_SET_EXIT");
    writeState(QStringLiteral("direct"), QString());
    QFile::remove(path("log"));
    m_menu = std::make_unique<QMenu>();
}

QStringList TstProxyWidgets::calls() const
{
    QFile file(path("log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TstProxyWidgets::writeState(const QString& mode, const QString& proxy) const
{
    QFile file(path("state"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("mode=%1\nproxy=%2\n").arg(mode, proxy).toUtf8());
}

std::unique_ptr<SettingsMenuManager> TstProxyWidgets::addedManager(const ProxyCallback& proxy, const ModeCallback& mode)
{
    auto manager = std::make_unique<SettingsMenuManager>();
    manager->addToMenu(m_menu.get(), fakeProvider(), proxy, mode);
    QFile::remove(path("log"));
    return manager;
}

void TstProxyWidgets::addToMenuAddsBothEntriesAndLoadsOnce()
{
    writeState(QStringLiteral("manual"), QStringLiteral("proxy.corp:3128"));
    SettingsMenuManager manager;
    manager.addToMenu(m_menu.get(), fakeProvider(), {}, {});

    const QList<QAction*> actions = m_menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0), manager.localContentAction());
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&Local Content"));
    QCOMPARE(actions.at(0)->statusTip(), QStringLiteral("Switches between online and local content."));
    QVERIFY(actions.at(0)->isCheckable());
    QVERIFY(!actions.at(0)->isEnabled());
    QCOMPARE(actions.at(1)->text(), QStringLiteral("&Proxy Settings..."));
    QCOMPARE(actions.at(1)->statusTip(), QStringLiteral("Sets up the ambrel tool in GUI mode."));
    QVERIFY(!actions.at(1)->isCheckable());
    QCOMPARE(calls(), QStringList {"--config list"});
    // The stored proxy is the process's proxy from now on.
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.corp"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TstProxyWidgets::localContentClick_data()
{
    QTest::addColumn<int>("callback"); // 0 none, 1 accepts, 2 refuses
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<bool>("checkedAfter");
    QTest::addColumn<QStringList>("signalsSeen");

    QTest::newRow("no callback") << 0 << false << true << QStringList {"localContentClicked true", "offlineClicked true"};
    QTest::newRow("callback accepts") << 1 << true << false
                                      << QStringList {"localContentClicked false", "offlineClicked false"};
    QTest::newRow("callback refuses") << 2 << true << true << QStringList();
}

void TstProxyWidgets::localContentClick()
{
    QFETCH(int, callback);
    QFETCH(bool, checkedBefore);
    QFETCH(bool, checkedAfter);
    QFETCH(QStringList, signalsSeen);
    QVector<OperatingMode> asked;
    ModeCallback mode;
    if (callback != 0) {
        mode = [&asked, callback](OperatingMode wanted) {
            asked << wanted;
            return callback == 1;
        };
    }
    auto manager = addedManager({}, mode);
    manager->updateState(checkedBefore, true);
    QStringList seen;
    connect(manager.get(), &SettingsMenuManager::localContentClicked,
            [&seen](bool checked) { seen << QStringLiteral("localContentClicked %1").arg(checked ? "true" : "false"); });
    connect(manager.get(), &SettingsMenuManager::offlineClicked,
            [&seen](bool checked) { seen << QStringLiteral("offlineClicked %1").arg(checked ? "true" : "false"); });

    manager->localContentAction()->trigger();

    QCOMPARE(seen, signalsSeen);
    QCOMPARE(manager->localContentAction()->isChecked(), checkedAfter);
    if (callback != 0)
        QCOMPARE(asked, QVector<OperatingMode> {checkedBefore ? OperatingMode::Direct : OperatingMode::Local});
}

void TstProxyWidgets::stateShownByActionAndGlobe_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("switchable");
    QTest::addColumn<QString>("pixmap");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("online, switchable") << false << true << ":/images/globe"
                                        << "You are online. Go to Settings menu to change online/offline mode.";
    QTest::newRow("offline, fixed") << true << false << ":/images/no-globe"
                                    << "You are offline.";
}

void TstProxyWidgets::stateShownByActionAndGlobe()
{
    QFETCH(bool, local);
    QFETCH(bool, switchable);
    QFETCH(QString, pixmap);
    QFETCH(QString, toolTip);
    auto manager = addedManager();
    GlobeLabel label;
    QVERIFY(!label.isEnabled());
    QCOMPARE(label.maximumSize(), QSize(16, 16));
    QVERIFY(samePixmap(label.pixmap(Qt::ReturnByValue), QStringLiteral(":/images/globe")));
    manager->setGlobeLabel(&label);

    manager->updateState(local, switchable);

    QCOMPARE(manager->localContentAction()->isChecked(), local);
    QCOMPARE(manager->localContentAction()->isEnabled(), switchable);
    QCOMPARE(label.isEnabled(), !local);
    QVERIFY(samePixmap(label.pixmap(Qt::ReturnByValue), pixmap));
    QCOMPARE(label.toolTip(), toolTip);
}

void TstProxyWidgets::dialogValidity_data()
{
    QTest::addColumn<ProxyMode>("mode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("directChecked");
    QTest::addColumn<bool>("manualChecked");
    QTest::addColumn<bool>("valid");

    QTest::newRow("manual, valid") << Manual << "http://proxy.corp:8080" << false << true << true;
    QTest::newRow("manual, empty") << Manual << "" << false << true << true;
    QTest::newRow("manual, query") << Manual << "http://h:1/?q" << false << true << false;
    QTest::newRow("manual, fragment") << Manual << "http://h:1/#f" << false << true << false;
    QTest::newRow("manual, blank") << Manual << "http://h:1/a b" << false << true << false;
    // The URL is checked in manual mode only.
    QTest::newRow("direct, invalid URL") << Direct << "http://h:1/a b" << true << false << true;
    // Neither offered: nothing checked, the dialog answers Manual.
    QTest::newRow("auto") << Auto << "http://proxy.corp:8080" << false << false << true;
}

void TstProxyWidgets::dialogValidity()
{
    QFETCH(ProxyMode, mode);
    QFETCH(QString, url);
    QFETCH(bool, directChecked);
    QFETCH(bool, manualChecked);
    QFETCH(bool, valid);
    ProxyServerSettingsDialog dialog(mode, url);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy server settings"));
    QCOMPARE(button(dialog, "Direct")->isChecked(), directChecked);
    QCOMPARE(button(dialog, "Manual:")->isChecked(), manualChecked);
    QCOMPARE(urlEdit(dialog)->isEnabled(), manualChecked);
    QCOMPARE(urlEdit(dialog)->maxLength(), 4096);
    QCOMPARE(dialog.mode(), directChecked ? Direct : Manual);
    QCOMPARE(dialog.proxyUrl(), url);
    QCOMPARE(dialog.findChild<ErrorFrame*>()->valid, valid);
    QCOMPARE(urlEdit(dialog)->toolTip(), valid ? QString() : kInvalidTip);

    // Toggling to the other choice validates again.
    if (directChecked) {
        QTest::mouseClick(button(dialog, "Manual:"), Qt::LeftButton);
        QVERIFY(!dialog.findChild<ErrorFrame*>()->valid);
        QVERIFY(urlEdit(dialog)->isEnabled());
    }
}

void TstProxyWidgets::invalidUrlCannotBeAccepted()
{
    vxtest::ScriptedDialogs dialogs;
    ProxyServerSettingsDialog dialog(Manual, QStringLiteral("http://h:1/?q"));
    dialog.show();
    dialogs.answer(QMessageBox::Ok, kInvalidTip);

    dialog.accept();

    QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(dialogs.last().title, QStringLiteral("Proxy server settings"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Mended by typing: accepted.
    urlEdit(dialog)->clear();
    QTest::keyClicks(urlEdit(dialog), QStringLiteral("localhost:3128"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TstProxyWidgets::passwordIsMaskedAndKept_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // replaces the shown text when not null
    QTest::addColumn<QString>("result");

    QTest::newRow("left alone") << "http://u:s%40cret@h:1"
                                << "http://u:****@h:1" << QString() << "http://u:s%40cret@h:1";
    QTest::newRow("host edited") << "http://u:s%40cret@h:1"
                                 << "http://u:****@h:1"
                                 << "http://u:****@h2:2" << "http://u:s%40cret@h2:2";
    QTest::newRow("new password") << "u:old@h:1"
                                  << "u:****@h:1"
                                  << "u:new@h:1" << "u:new@h:1";
    QTest::newRow("no password") << "http://u@h:1"
                                 << "http://u@h:1" << QString() << "http://u@h:1";
}

void TstProxyWidgets::passwordIsMaskedAndKept()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    ProxyServerSettingsDialog dialog(Manual, stored);
    QCOMPARE(urlEdit(dialog)->text(), shown);
    QCOMPARE(urlEdit(dialog)->selectedText(), shown);
    if (!typed.isNull()) {
        urlEdit(dialog)->selectAll();
        QTest::keyClicks(urlEdit(dialog), typed);
    }
    QCOMPARE(dialog.proxyUrl(), result);
}

void TstProxyWidgets::proxySettingsAccepted()
{
    QVector<QPair<ProxyMode, QString>> asked;
    auto manager = addedManager([&asked](ProxyMode mode, const QString& url) {
        asked.append({mode, url});
        return true;
    });
    QStringList seen;
    connect(manager.get(), &SettingsMenuManager::preProxySettingsClicked, [&seen] { seen << "pre"; });
    connect(manager.get(), &SettingsMenuManager::postProxySettingsClicked, [&seen] { seen << "post"; });
    vxtest::ScriptedDialogs dialogs;
    dialogs.runDialog();
    vxtest::ModalAnswer answer([](QDialog& dialog) {
        QTest::mouseClick(button(dialog, "Manual:"), Qt::LeftButton);
        urlEdit(dialog)->clear();
        QTest::keyClicks(urlEdit(dialog), QStringLiteral("proxy.corp:8080"));
        dialog.accept();
    });

    manager->proxySettingsAction()->trigger();

    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("Proxy server settings"));
    QCOMPARE(seen, (QStringList {"pre", "post"}));
    QCOMPARE(asked, (QVector<QPair<ProxyMode, QString>> {{Manual, "proxy.corp:8080"}}));
    QCOMPARE(calls(), (QStringList {"--config list", "--config set mode=manual", "--config set proxy=proxy.corp:8080",
                                    "--config list"}));
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.corp"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TstProxyWidgets::proxySettingsCancelledOrRefused_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("cancelled") << false;
    QTest::newRow("refused by the callback") << true;
}

void TstProxyWidgets::proxySettingsCancelledOrRefused()
{
    QFETCH(bool, accept);
    auto manager = addedManager([](ProxyMode, const QString&) { return false; });
    QSignalSpy post(manager.get(), &SettingsMenuManager::postProxySettingsClicked);
    vxtest::ScriptedDialogs dialogs;
    dialogs.runDialog();
    vxtest::ModalAnswer answer([accept](QDialog& dialog) { accept ? dialog.accept() : dialog.reject(); });

    manager->proxySettingsAction()->trigger();

    QVERIFY(answer.answered());
    QCOMPARE(post.count(), 0);
    QCOMPARE(calls(), QStringList {"--config list"});
}

void TstProxyWidgets::loadFailureWarnings_data()
{
    QTest::addColumn<int>("program"); // 0 none, 1 the fake, 2 a missing file
    QTest::addColumn<QString>("text");

    QTest::newRow("no program") << 0 << "ambrel not found. The settings window will show the default settings.";
    QTest::newRow("program fails")
        << 1 << "Failed to load the proxy server settings. The settings window will show the default settings.";
    QTest::newRow("program missing") << 2 << "ambrel not found at %1. The settings window will show the default "
                                             "settings.";
}

void TstProxyWidgets::loadFailureWarnings()
{
    QFETCH(int, program);
    QFETCH(QString, text);
    const QString missing = path("gone/ambrel.exe");
    auto manager = std::make_unique<SettingsMenuManager>();
    manager->addToMenu(m_menu.get(), [program, missing]() -> std::optional<QFileInfo> {
        if (program == 0)
            return std::nullopt;
        return QFileInfo(program == 1 ? QStringLiteral(SENTREL_FAKE_AMBREL) : missing);
    }, {}, {});
    qputenv("AMBREL_EXIT", "1");
    vxtest::ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::Ok, text.arg(missing));
    dialogs.runDialog();
    vxtest::ModalAnswer answer([](QDialog& dialog) { dialog.reject(); });

    manager->proxySettingsAction()->trigger();

    QVERIFY(answer.answered());
    QCOMPARE(dialogs.requests().first().icon, QMessageBox::Warning);
    QCOMPARE(dialogs.requests().first().title, QStringLiteral("Failed to load proxy settings"));
}

void TstProxyWidgets::saveFailureWarnsAndStillAnnounces()
{
    auto manager = addedManager();
    QSignalSpy post(manager.get(), &SettingsMenuManager::postProxySettingsClicked);
    qputenv("AMBREL_SET_EXIT", "1");
    vxtest::ScriptedDialogs dialogs;
    dialogs.runDialog();
    dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to set the proxy configuration."));
    vxtest::ModalAnswer answer([](QDialog& dialog) { dialog.accept(); });

    manager->proxySettingsAction()->trigger();

    QVERIFY(answer.answered());
    QCOMPARE(dialogs.last().title, QStringLiteral("Failed to save proxy settings"));
    QCOMPARE(post.count(), 1);
}

QTEST_MAIN(TstProxyWidgets)
#include "tst_proxywidgets.moc"
