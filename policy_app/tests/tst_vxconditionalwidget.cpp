// The central widget that shows a start page or its content.

#include "policy_app/window/vxconditionalwidget.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTabWidget>
#include <QtTest>

using nimbar::config_toolkit::VxConditionalWidget;

class TstVxConditionalWidget : public QObject
{
    Q_OBJECT

private slots:
    void startPage();
    void ownerChoosesThePage();
};

// The content is reparented under the widget; the label sits at stack index 0 and the content at
// index 1, and the widget starts on the label.
void TstVxConditionalWidget::startPage()
{
    QWidget window;
    auto* tabs = new QTabWidget;
    const QString text = QStringLiteral("Create <a href='#new'>new</a> or <a href='#open'>open</a> it");
    auto* widget = new VxConditionalWidget<QTabWidget>(tabs, text, &window);

    QCOMPARE(widget->content(), tabs);
    QCOMPARE(tabs->parentWidget(), widget);
    QCOMPARE(widget->currentIndex(), 0);
    QLabel* label = widget->label();
    QCOMPARE(widget->stackedLayout()->widget(0), label);
    QCOMPARE(widget->stackedLayout()->widget(1), tabs);
    QCOMPARE(label->text(), text);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(label->frameStyle(), 6);
    QCOMPARE(label->textFormat(), Qt::RichText);
    QVERIFY(!label->openExternalLinks());

    // A link goes to the owner.
    QSignalSpy links(widget, &VxConditionalWidget<QTabWidget>::linkActivated);
    // Emitting the label's signal directly shows the widget passes the link text on unchanged;
    // openExternalLinks is off, so the label itself opens nothing.
    emit label->linkActivated(QStringLiteral("#open"));
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().first().toString(), QStringLiteral("#open"));
}

// The widget must be shown so isVisible reports what the stacked layout displays; setCurrentIndex
// swaps which one of label and content can be seen.
void TstVxConditionalWidget::ownerChoosesThePage()
{
    auto* tabs = new QTabWidget;
    VxConditionalWidget<QTabWidget> widget(tabs, QStringLiteral("start"), nullptr);
    widget.show();
    QVERIFY(widget.label()->isVisible());
    QVERIFY(!tabs->isVisible());

    widget.setCurrentIndex(1);
    QCOMPARE(widget.stackedLayout()->currentWidget(), tabs);
    QVERIFY(tabs->isVisible());
    QVERIFY(!widget.label()->isVisible());

    widget.setCurrentIndex(0);
    QVERIFY(widget.label()->isVisible());
}

QTEST_MAIN(TstVxConditionalWidget)
#include "tst_vxconditionalwidget.moc"
