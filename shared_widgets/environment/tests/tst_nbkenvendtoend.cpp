// The shared environment singleton as a tool uses it, on a real environment.
#include <QtTest>
class tst_NbkEnvEndToEnd : public QObject
{
    Q_OBJECT
};
QTEST_GUILESS_MAIN(tst_NbkEnvEndToEnd)
#include "tst_nbkenvendtoend.moc"
