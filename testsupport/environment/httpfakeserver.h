#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Runs the test HTTP(S) server (manifests/tests/fakes/httpfake) as a child
// process on 127.0.0.1 for one test:
//
//     HttpFakeServer server(fixtureFolder);
//     server.setScenario({{"/a.xml", QJsonArray{QJsonObject{{"status", 503}}, QJsonObject{}}}});
//     QVERIFY2(server.start(), qPrintable(server.errorText()));
//     manager.download(server.url("/a.xml"), ...);
//     QCOMPARE(server.hits("/a.xml"), 2);
//
// The scenario format is described at the top of httpfake.cpp. With
// setGitHttpBackend(root), "/git/<repository>" paths serve the git
// repositories of `root` over smart HTTP (url("/git/lib.git") is a clone
// URL), while scenario answers for those paths still give a 401, a stall or
// a cut answer. kill() ends
// the server, after which connections are refused; the destructor kills it too,
// and a test program that ends without either (an abort, a kill) takes it along.
// A server that ended by itself or failed at its end (a sanitizer report in
// the sanitizer build) fails the running test there.
class HttpFakeServer
{
public:
    // `root` is the fixture folder served for paths the scenario does not name.
    explicit HttpFakeServer(const QString& root);
    ~HttpFakeServer();

    HttpFakeServer(const HttpFakeServer&) = delete;
    HttpFakeServer& operator=(const HttpFakeServer&) = delete;

    // Takes effect at the next start().
    void setScenario(const QJsonObject& scenario) { m_scenario = scenario; }
    // Serve the git repositories below `root` at "/git/…" (takes effect at the next start()).
    void setGitHttpBackend(const QString& root);
    // Serve HTTPS with this PEM certificate and key (see makeSelfSignedCertificate).
    void setTls(const QString& certificatePath, const QString& keyPath);

    // Starts the server and waits (at most 30 s) for its port; 0 lets the
    // system pick one, and start(port()) brings a killed server back.
    bool start(int port = 0);
    void kill();
    QString errorText() const { return m_error; }

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    QUrl url(const QString& path) const;
    // Every request so far as "GET /path" (or "POST /path"), in order, without queries.
    QStringList requests() const;
    int hits(const QString& path) const;

    // Makes a self-signed certificate for 127.0.0.1 with the openssl program
    // (waiting at most 30 s); the key is a throw-away made for the test.
    static bool makeSelfSignedCertificate(const QString& folder, QString* certificatePath, QString* keyPath,
                                          QString* error);

private:
    QString m_root;
    QJsonObject m_scenario;
    QString m_gitRoot;
    QString m_certificate;
    QString m_key;
    QTemporaryDir m_work;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    bool m_running = false;

    void reportFault(const QString& text);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
