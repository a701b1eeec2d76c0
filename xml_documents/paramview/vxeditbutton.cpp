#include "xml_documents/paramview/vxeditbutton.h"

#include <QGridLayout>
#include <QLabel>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

namespace {

// The texts of a face come from parameter data: shown as written, never laid
// out as markup (which would read the images it names).
QLabel* faceLabel(QWidget* button, QSizePolicy::Policy policy)
{
    auto* label = new QLabel(button);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(policy, policy);
    return label;
}

} // namespace

VxEditButton::VxEditButton(const QString& text, QWidget* parent)
    : QPushButton(parent)
{
    newGrid();
    if (!text.isEmpty())
        setItems({{text, QIcon()}});
}

VxEditButton::~VxEditButton() = default;

void VxEditButton::setItems(const std::vector<std::pair<QString, QIcon>>& items)
{
    // The labels of the last call go, and a new grid, since a grid never
    // forgets a row it once had.
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete label;
    QGridLayout* grid = newGrid();
    const Qt::Alignment leftCentred = Qt::AlignLeft | Qt::AlignVCenter;
    for (int row = 0; row < int(items.size()); ++row) {
        const QIcon& icon = items[size_t(row)].second;
        const QString& text = items[size_t(row)].first;
        if (!icon.isNull()) {
            QLabel* label = faceLabel(this, QSizePolicy::Maximum);
            label->setPixmap(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
            grid->addWidget(label, row, 0, leftCentred);
        }
        if (!text.isEmpty()) {
            QLabel* label = faceLabel(this, QSizePolicy::Maximum);
            label->setText(text);
            grid->addWidget(label, row, 1, leftCentred);
        }
    }
    QLabel* ellipsis = faceLabel(this, QSizePolicy::MinimumExpanding);
    ellipsis->setText(QStringLiteral("..."));
    grid->addWidget(ellipsis, 0, 2, std::max(1, int(items.size())), 1, Qt::AlignRight | Qt::AlignVCenter);
}

QGridLayout* VxEditButton::newGrid()
{
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(2, 100);
    return grid;
}

QSize VxEditButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
