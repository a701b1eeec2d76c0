// An ambrel that does not finish: the client kills it after 30 s and fails.

#include "shared_widgets/proxy/ambrelclient.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

class TstAmbrelSlow : public QObject
{
    Q_OBJECT

private slots:
    void hangingAmbrelIsKilled();
};

void TstAmbrelSlow::hangingAmbrelIsKilled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("AMBREL_STATE", QFile::encodeName(dir.filePath("state")));
    qputenv("AMBREL_DELAY", "40");
    AmbrelClient* client = AmbrelClient::instance(QFileInfo(QStringLiteral(SENTREL_FAKE_AMBREL)));
    // Waited out, the sleep would end in a list and success: false means killed.
    QVERIFY(!client->load());
    QCOMPARE(client->settings().mode, Direct);
}

QTEST_GUILESS_MAIN(TstAmbrelSlow)
#include "tst_ambrelslow.moc"
