#pragma once

#include <QSpinBox>

namespace nimbar {
namespace config_toolkit {

// An integer spin box that shows hexadecimal digits in upper case and accepts
// them typed in lower case after a "0x" prefix.
class NbkSpinBoxUpper : public QSpinBox
{
    Q_OBJECT

public:
    explicit NbkSpinBoxUpper(QWidget* parent = nullptr);
    ~NbkSpinBoxUpper() override;

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    QString textFromValue(int value) const override;
};

} // namespace config_toolkit
} // namespace nimbar
