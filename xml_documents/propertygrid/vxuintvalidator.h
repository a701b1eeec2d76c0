#pragma once

#include <QValidator>

namespace nimbar {
namespace config_toolkit {

// Accepts an unsigned 32-bit number in one base: decimal digits, or for base
// 16 hexadecimal digits with an optional "0x" in front. The editor of values
// above what a spin box holds.
class VxUIntValidator : public QValidator
{
    Q_OBJECT

public:
    VxUIntValidator(int base, QObject* parent = nullptr);
    ~VxUIntValidator() override;

    State validate(QString& input, int& pos) const override;

    // The number the text stands for; false when it stands for none.
    bool parse(const QString& text, quint32* value) const;
    // The value as this validator's base writes it (upper-case digits after "0x").
    QString text(quint32 value) const;

    int base() const { return m_base; }

private:
    int m_base;
};

} // namespace config_toolkit
} // namespace nimbar
