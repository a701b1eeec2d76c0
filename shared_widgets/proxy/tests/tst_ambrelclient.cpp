// The proxy client against the ambrel fake: parsing its list output, the
// store-then-read-back of save, the process proxy that follows, and the
// URL checks. The client keeps its first program for the whole process, so
// every case here uses the one fake.

#include "shared_widgets/proxy/ambrelclient.h"
#include "testsupport/environment/errortexts.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::typedErrorTexts;

Q_DECLARE_METATYPE(ProxyMode)
Q_DECLARE_METATYPE(QNetworkProxy::ProxyType)

class TstAmbrelClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parseListOutput_data();
    void parseListOutput();
    void proxyUrls_data();
    void proxyUrls();
    void loadFailuresKeepTheSettings_data();
    void loadFailuresKeepTheSettings();
    void applyFollowsTheLoadedSettings_data();
    void applyFollowsTheLoadedSettings();
    void saveStoresAndReadsBack();
    void saveStopsAtTheFirstFailure();
    void firstProgramStays();
    void loadProxySettingsTexts();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    void writeState(const QString& mode, const QString& proxy) const;
    QStringList calls() const;
    AmbrelClient* client() const { return AmbrelClient::instance(QFileInfo(QStringLiteral(SENTREL_FAKE_AMBREL))); }

    QTemporaryDir m_dir;
};

void TstAmbrelClient::initTestCase()
{
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
        qunsetenv(name);
    QVERIFY(m_dir.isValid());
    qputenv("AMBREL_STATE", QFile::encodeName(path("state")));
    qputenv("AMBREL_LOG", QFile::encodeName(path("log")));
}

void TstAmbrelClient::init()
{
    for (const char* name : {"AMBREL_OUTPUT_FILE", "AMBREL_EXIT", "AMBREL_SET_EXIT", "AMBREL_DELAY"})
        qunsetenv(name);
    QFile::remove(path("log"));
    writeState(QStringLiteral("direct"), QString());
    QVERIFY(client()->load());
}

void TstAmbrelClient::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TstAmbrelClient::writeState(const QString& mode, const QString& proxy) const
{
    writeFile(QStringLiteral("state"), QStringLiteral("mode=%1\nproxy=%2\n").arg(mode, proxy).toUtf8());
}

QStringList TstAmbrelClient::calls() const
{
    QFile file(path("log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TstAmbrelClient::parseListOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<ProxyMode>("mode");
    QTest::addColumn<QString>("proxy");

    QTest::newRow("CR LF line ends") << QByteArray("mode: manual\r\nproxy: http://p:8080\r\n") << true << Manual
                                     << "http://p:8080";
    QTest::newRow("keys in capitals") << QByteArray("MODE: auto\nProxy: x\n") << true << Auto << "x";
    QTest::newRow("value in capitals fails") << QByteArray("mode: Direct\n") << false << Direct << "";
    QTest::newRow("no blank after the colon fails") << QByteArray("mode:manual\n") << false << Direct << "";
    QTest::newRow("empty mode is direct") << QByteArray("mode:\nproxy: \n") << true << Direct << "";
    QTest::newRow("no mode line") << QByteArray("proxy: a:1\n") << true << Direct << "a:1";
    QTest::newRow("nothing") << QByteArray() << true << Direct << "";
    QTest::newRow("other lines ignored, last wins")
        << QByteArray("junk\nother: 1\nmode: direct\nproxy: a\nmode: manual\nproxy: b") << true << Manual << "b";
    QTest::newRow("colon in the value") << QByteArray("proxy: http://u:p@h:1\n") << true << Direct << "http://u:p@h:1";
}

void TstAmbrelClient::parseListOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, ok);
    QFETCH(ProxyMode, mode);
    QFETCH(QString, proxy);
    ProxySettings settings {Auto, "before"};
    QCOMPARE(parseAmbrelConfigList(output, &settings), ok);
    if (!ok) {
        QCOMPARE(settings.mode, Auto);
        QCOMPARE(settings.proxy, std::string("before"));
        return;
    }
    QCOMPARE(settings.mode, mode);
    QCOMPARE(QString::fromStdString(settings.proxy), proxy);
}

void TstAmbrelClient::proxyUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QNetworkProxy::ProxyType>("type");

    QTest::newRow("empty") << "" << true << QNetworkProxy::HttpProxy;
    QTest::newRow("http") << "http://proxy.corp:8080" << true << QNetworkProxy::HttpProxy;
    QTest::newRow("https with user") << "https://u:p%40ss@proxy.corp:8443" << true << QNetworkProxy::HttpProxy;
    // Host and port without a scheme read as http.
    QTest::newRow("host:port") << "proxy.corp:8080" << true << QNetworkProxy::HttpProxy;
    QTest::newRow("host:port without a dot") << "localhost:3128" << true << QNetworkProxy::HttpProxy;
    QTest::newRow("socks5h any case") << "SoCkS5h://s:1080" << true << QNetworkProxy::Socks5Proxy;
    QTest::newRow("socks5") << "socks5://s:1080" << true << QNetworkProxy::Socks5Proxy;
    QTest::newRow("ftp unsupported") << "ftp://h:21" << false << QNetworkProxy::DefaultProxy;
    QTest::newRow("query") << "http://h:1/?q=1" << false << QNetworkProxy::HttpProxy;
    QTest::newRow("fragment") << "http://h:1/#f" << false << QNetworkProxy::HttpProxy;
    QTest::newRow("blank") << "http://h:1/a b" << false << QNetworkProxy::HttpProxy;
    QTest::newRow("broken") << "http://[::1:80" << false << QNetworkProxy::HttpProxy;
    const QString prefix = QStringLiteral("http://proxy.corp:8080/");
    QTest::newRow("4096 characters") << prefix + QString(4096 - prefix.size(), QLatin1Char('a')) << true
                                     << QNetworkProxy::HttpProxy;
}

void TstAmbrelClient::proxyUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QNetworkProxy::ProxyType, type);
    QCOMPARE(isValidProxyUrl(url.toStdString()), valid);
    QCOMPARE(proxyTypeForScheme(parseProxyUrl(url).scheme()), type);
}

void TstAmbrelClient::loadFailuresKeepTheSettings_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("exitCode");

    QTest::newRow("exit code 3") << QByteArray("mode: auto\n") << QByteArray("3");
    QTest::newRow("unknown mode") << QByteArray("mode: none\nproxy: x:1\n") << QByteArray();
    QTest::newRow("10 MB of output") << QByteArray(10 * 1024 * 1024, 'x') << QByteArray();
}

void TstAmbrelClient::loadFailuresKeepTheSettings()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, exitCode);
    writeState(QStringLiteral("manual"), QStringLiteral("http://kept:1"));
    QVERIFY(client()->load());
    writeFile(QStringLiteral("output"), output);
    qputenv("AMBREL_OUTPUT_FILE", QFile::encodeName(path("output")));
    if (!exitCode.isEmpty())
        qputenv("AMBREL_EXIT", exitCode);

    QVERIFY(!client()->load());

    QCOMPARE(client()->settings().mode, Manual);
    QCOMPARE(client()->settings().proxy, std::string("http://kept:1"));
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("kept"));
}

void TstAmbrelClient::applyFollowsTheLoadedSettings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QNetworkProxy::ProxyType>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("environment");

    const QStringList none;
    QTest::newRow("decoded user and password")
        << "manual"
        << "http://us%20er:p%40ss@proxy.corp:8080" << QNetworkProxy::HttpProxy << "proxy.corp" << 8080 << "us er"
        << "p@ss" << QStringList {"http://us%20er:p%40ss@proxy.corp:8080"};
    QTest::newRow("host:port") << "manual"
                               << "proxy.corp:8080" << QNetworkProxy::HttpProxy << "proxy.corp" << 8080 << ""
                               << "" << QStringList {"proxy.corp:8080"};
    QTest::newRow("socks5h without port") << "manual"
                                          << "socks5h://s" << QNetworkProxy::Socks5Proxy << "s" << 0 << ""
                                          << "" << QStringList {"socks5h://s"};
    QTest::newRow("empty URL") << "manual"
                               << "" << QNetworkProxy::NoProxy << "" << 0 << ""
                               << "" << none;
    QTest::newRow("unsupported scheme") << "manual"
                                        << "ftp://h:21" << QNetworkProxy::NoProxy << "" << 0 << ""
                                        << "" << QStringList {"ftp://h:21"};
}

void TstAmbrelClient::applyFollowsTheLoadedSettings()
{
    QFETCH(QString, mode);
    QFETCH(QString, proxy);
    QFETCH(QNetworkProxy::ProxyType, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, environment);
    // An earlier proxy that must not survive.
    writeState(QStringLiteral("manual"), QStringLiteral("http://earlier:1"));
    QVERIFY(client()->load());
    writeState(mode, proxy);

    QVERIFY(client()->load());

    const QNetworkProxy applied = QNetworkProxy::applicationProxy();
    QCOMPARE(applied.type(), type);
    QCOMPARE(applied.hostName(), host);
    QCOMPARE(int(applied.port()), port);
    QCOMPARE(applied.user(), user);
    QCOMPARE(applied.password(), password);
    const QMap<QString, QString> variables = client()->proxyEnvironment();
    QCOMPARE(variables.keys(), environment.isEmpty() ? QStringList() : QStringList({"http_proxy", "https_proxy"}));
    for (const QString& value : variables)
        QCOMPARE(value, environment.value(0));

    // Back to direct: the system's configuration, no variables.
    writeState(QStringLiteral("direct"), proxy);
    QVERIFY(client()->load());
    QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
    QVERIFY(client()->proxyEnvironment().isEmpty());
}

void TstAmbrelClient::saveStoresAndReadsBack()
{
    QVERIFY(client()->save({Manual, "proxy.corp:8080"}));
    QCOMPARE(calls(), (QStringList {"--config list", "--config set mode=manual", "--config set proxy=proxy.corp:8080",
                                    "--config list"}));
    QCOMPARE(client()->settings().mode, Manual);
    QCOMPARE(client()->settings().proxy, std::string("proxy.corp:8080"));
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.corp"));
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(8080));

    // A mode outside the three names goes to ambrel as an empty value.
    QFile::remove(path("log"));
    QVERIFY(client()->save({static_cast<ProxyMode>(7), ""}));
    QCOMPARE(calls().value(0), QStringLiteral("--config set mode="));
    QCOMPARE(client()->settings().mode, Direct);
}

void TstAmbrelClient::saveStopsAtTheFirstFailure()
{
    QFile::remove(path("log"));
    qputenv("AMBREL_SET_EXIT", "1");
    QVERIFY(!client()->save({Manual, "proxy.corp:8080"}));
    QCOMPARE(calls(), QStringList {"--config set mode=manual"});
    QCOMPARE(client()->settings().mode, Direct);
}

void TstAmbrelClient::firstProgramStays()
{
    AmbrelClient* first = client();
    QCOMPARE(AmbrelClient::instance(std::nullopt), first);
    QCOMPARE(AmbrelClient::instance(QFileInfo(path("missing"))), first);
    QVERIFY(AmbrelClient::instance(std::nullopt)->load());
}

void TstAmbrelClient::loadProxySettingsTexts()
{
    QCOMPARE(typedErrorTexts(loadProxySettings(std::nullopt)),
             QStringList {"WARNING:Failed to load proxy settings. Ambrel not found."});
    const QFileInfo fake(QStringLiteral(SENTREL_FAKE_AMBREL));
    QVERIFY(loadProxySettings(fake).isEmpty());
    qputenv("AMBREL_EXIT", "1");
    QCOMPARE(typedErrorTexts(loadProxySettings(fake)),
             QStringList {"WARNING:Failed to load proxy settings using ambrel located at " + fake.filePath() + "."});
}

QTEST_GUILESS_MAIN(TstAmbrelClient)
#include "tst_ambrelclient.moc"
