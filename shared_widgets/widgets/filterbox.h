#pragma once

#include "shared_widgets/widgets/lineeditwithbutton.h"

#include <QString>

class QToolButton;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The filter entry of the toolkit's lists: a line edit ("TEST_FILTER") with a
// clear button ("TEST_CLEAR_BUTTON").
class FilterBox : public LineEditWithButton
{
    Q_OBJECT

public:
    explicit FilterBox(QWidget* parent = nullptr);
    ~FilterBox() override;

    QToolButton* clearButton() const { return button(); }
    void setFilterText(const QString& text);
    // Marks the pattern as too costly for some texts (they count as not
    // matching): the text turns red and a tool tip says why.
    void showPatternTooCostly(bool tooCostly);
    bool isPatternTooCostly() const { return m_tooCostly; }

signals:
    // Every change of the text, typed, pasted or set.
    void filterTextChanged(QString filterText);

public slots:
    void clearFilter();

private:
    bool m_tooCostly = false;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
