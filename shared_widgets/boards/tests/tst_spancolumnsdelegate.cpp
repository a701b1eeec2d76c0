/*
 * Tests a delegate that lets two chip cells of one row share a single painted area. Columns 1 and
 * 2 of a four-column tree use the delegate, each with its own background colour. Sampling the
 * colour at each cell's centre shows which cell painted there. Rows whose cells carry the span
 * role set to true are compared with rows where it is false, under several header orders. sizeHint
 * is checked for halving the width only while the cells sit side by side. init builds a fresh
 * shown tree before each test, and cleanup destroys it.
 */
#include "shared_widgets/boards/spancolumnsstyleddelegate.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

namespace {

// Data role holding a bool on cells 1 and 2; it is true on the spanned row and false on the plain
// one.
constexpr int kSpanRole = Qt::UserRole + 2;

// The colour painted at the middle of a cell of the tree's viewport.
QColor cellColour(QTreeWidget& tree, QTreeWidgetItem* row, int column)
{
    // grab() paints the viewport now, so the colours reflect the current header order.
    const QImage image = tree.viewport()->grab().toImage();
    // The row's rectangle is cut to the column's horizontal strip, found from the section's
    // viewport position and width; the strip's height only has to exceed the row's.
    const QRect cell = tree.visualItemRect(row).intersected(
        QRect(tree.header()->sectionViewportPosition(column), 0, tree.columnWidth(column), 100000));
    // The image is in device pixels: with a ratio of 2, a centre at (120, 10) reads pixel (240,
    // 20).
    return QColor(image.pixel(cell.center() * image.devicePixelRatio()));
}

} // namespace

class TstSpanColumnsDelegate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void painting_data();
    void painting();
    void sizeHint();

private:
    // The tree owns the rows and the delegate (its parent), so resetting this pointer frees them
    // all.
    std::unique_ptr<QTreeWidget> m_tree;
    QTreeWidgetItem* m_spanned = nullptr;
    QTreeWidgetItem* m_plain = nullptr;
    spanColumnsStyledDelegate* m_delegate = nullptr;
};

void TstSpanColumnsDelegate::init()
{
    // Each chip cell fills itself with its own colour, so a picture shows
    // which cell painted where.
    m_tree = std::make_unique<QTreeWidget>();
    m_tree->setColumnCount(4);
    m_tree->setRootIsDecorated(false);
    for (bool span : {true, false}) {
        auto* row = new QTreeWidgetItem(m_tree.get(), {QStringLiteral("board"), QString(), QString(), QString()});
        row->setBackground(1, Qt::red);
        row->setBackground(2, Qt::blue);
        row->setData(1, kSpanRole, span);
        row->setData(2, kSpanRole, span);
        (span ? m_spanned : m_plain) = row;
    }
    m_delegate = new spanColumnsStyledDelegate(m_tree.get());
    m_delegate->setTreeView(m_tree.get());
    m_tree->setItemDelegateForColumn(1, m_delegate);
    m_tree->setItemDelegateForColumn(2, m_delegate);
    // Four columns of 80 in a 400-wide tree keep every section inside the viewport whatever the
    // order.
    for (int column = 0; column < 4; ++column)
        m_tree->setColumnWidth(column, 80);
    m_tree->resize(400, 120);
    m_tree->show();
    // Grabbing before the window is exposed could read cells that were never painted.
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
}

void TstSpanColumnsDelegate::cleanup()
{
    m_tree.reset();
}

void TstSpanColumnsDelegate::painting_data()
{
    QTest::addColumn<QList<int>>("visualOrder"); // logical columns from left to right
    QTest::addColumn<QColor>("column1");
    QTest::addColumn<QColor>("column2");
    QTest::newRow("neighbours: the first paints both") << QList<int> {0, 1, 2, 3} << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("2 before 1: column 2 paints both")
        << QList<int> {0, 2, 1, 3} << QColor(Qt::blue) << QColor(Qt::blue);
    // Logical column 3 sits between 1 and 2, so they are no longer visual neighbours.
    QTest::newRow("sections apart: two plain cells") << QList<int> {0, 1, 3, 2} << QColor(Qt::red) << QColor(Qt::blue);
}

void TstSpanColumnsDelegate::painting()
{
    QFETCH(QList<int>, visualOrder);
    QFETCH(QColor, column1);
    QFETCH(QColor, column2);
    QHeaderView* header = m_tree->header();
    for (int visual = 0; visual < visualOrder.size(); ++visual)
        header->moveSection(header->visualIndex(visualOrder.at(visual)), visual);
    // Confirms the moves produced the wanted order before any colour is sampled.
    QCOMPARE(header->visualIndex(visualOrder.last()), 3);

    QCOMPARE(cellColour(*m_tree, m_spanned, 1), column1);
    QCOMPARE(cellColour(*m_tree, m_spanned, 2), column2);
    // A row without the flag is never spanned.
    QCOMPARE(cellColour(*m_tree, m_plain, 1), QColor(Qt::red));
    QCOMPARE(cellColour(*m_tree, m_plain, 2), QColor(Qt::blue));
}

void TstSpanColumnsDelegate::sizeHint()
{
    m_spanned->setText(1, QStringLiteral("ORL64-SIP"));
    m_plain->setText(1, QStringLiteral("ORL64-SIP"));
    QStyleOptionViewItem option;
    option.initFrom(m_tree.get());
    const QModelIndex spanned = m_tree->model()->index(0, 1);
    const QModelIndex plain = m_tree->model()->index(1, 1);
    // The base class's width for the same text; the spanned cell asks for half of it, using
    // integer division, so 71 gives 35.
    const int full = m_delegate->QStyledItemDelegate::sizeHint(option, spanned).width();
    QCOMPARE(m_delegate->sizeHint(option, spanned).width(), full / 2);
    QCOMPARE(m_delegate->sizeHint(option, plain).width(), full);
    // Apart, the cells ask for their whole width again.
    m_tree->header()->moveSection(3, 2);
    QCOMPARE(m_delegate->sizeHint(option, spanned).width(), full);
}

QTEST_MAIN(TstSpanColumnsDelegate)
#include "tst_spancolumnsdelegate.moc"
