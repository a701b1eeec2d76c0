#pragma once

#include "app_framework/widgets/vxlineeditwithbutton.h"

namespace nimbar {
namespace config_toolkit {

// A filter entry with a button that clears it.
class VxFilterBox : public VxLineEditWithButton
{
    Q_OBJECT

public:
    explicit VxFilterBox(QWidget* parent = nullptr);
    ~VxFilterBox() override;

    void setFilterText(const QString& filterText);

public slots:
    void clearFilter();

signals:
    // Every change of the entry's text: typing, clearFilter or setFilterText.
    void filterTextChanged(const QString& filterText);
};

} // namespace config_toolkit
} // namespace nimbar
