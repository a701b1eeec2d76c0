#include <QtTest>
class TstSharedWidgetScreens : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TstSharedWidgetScreens)
#include "tst_sharedwidgetscreens.moc"
