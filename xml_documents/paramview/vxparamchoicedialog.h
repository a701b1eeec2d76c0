#pragma once

#include "xml_documents/params/vxparam.h"

#include <QDialog>
#include <QListWidget>
#include <QStringList>

#include <vector>

class QLabel;

namespace nimbar {
namespace config_toolkit {

class VxFilterBox;

namespace paramview {

using nimbar::thrift::VxParamChoice;

// Picks one value ("Select target") or any number of values with check boxes
// ("Select signal(s)") from a parameter's choices, with a filter that never
// hides a ticked item. The opener sets the title and the message.
class VxParamChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    // The list, as wide as its widest item.
    class VxListWidget : public QListWidget
    {
    public:
        explicit VxListWidget(QWidget* parent = nullptr);
        QSize sizeHint() const override;
    };

    explicit VxParamChoiceDialog(QWidget* parent = nullptr);
    ~VxParamChoiceDialog() override;

    void setLabelText(const QString& text);
    // Visible choices with an id; the one with currentId is current.
    void setChoices(const std::vector<VxParamChoice>& choices, const QString& currentId);
    // Visible choices with an id, ticked when checkedIds holds the id.
    void setCheckableChoices(const std::vector<VxParamChoice>& choices, const QStringList& checkedIds);

    QString currentId() const;
    // Ticked ids in list order.
    QStringList checkedIds() const;

    QListWidget* list() const { return m_list; }
    VxFilterBox* filterBox() const { return m_filterBox; }

public slots:
    void setFilter(const QString& text);

private:
    QLabel* m_label;
    VxFilterBox* m_filterBox;
    VxListWidget* m_list;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
