#pragma once

#include "policy_model/vxpolicyfileexception.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <unordered_map>

namespace nimbar {
namespace security {

// Two-way map between the enumerators of E and their lower-cased key names,
// the form in which the policy JSON file stores them. One read-only instance
// per enumeration, built on first use.
template <typename E> class VxPolicyEnumMap
{
public:
    static const VxPolicyEnumMap& instance()
    {
        static const VxPolicyEnumMap map;
        return map;
    }

    // Throws VxPolicyFileException for a value that no key has.
    QString toText(int value) const
    {
        const auto it = m_valueToText.find(value);
        if (it == m_valueToText.end())
            throw VxPolicyFileException(QObject::tr("Unrecognized enum value: %1").arg(value).toStdString());
        return it->second;
    }

    // Exact, case-sensitive match; throws VxPolicyFileException otherwise.
    int fromText(const QString& text) const
    {
        const auto it = m_textToValue.find(text);
        if (it == m_textToValue.end())
            throw VxPolicyFileException(QObject::tr("Unrecognized enum value: \"%1\"").arg(text).toStdString());
        return it->second;
    }

private:
    struct TextHash
    {
        std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };

    VxPolicyEnumMap()
    {
        const QMetaEnum metaEnum = QMetaEnum::fromType<E>();
        for (int i = 0; i < metaEnum.keyCount(); ++i) {
            const QString text = QString::fromUtf8(metaEnum.key(i)).toLower();
            const int value = metaEnum.value(i);
            // The first key of a value and the first value of a text win.
            m_valueToText.emplace(value, text);
            m_textToValue.emplace(text, value);
        }
    }

    std::unordered_map<int, QString> m_valueToText;
    std::unordered_map<QString, int, TextHash> m_textToValue;
};

} // namespace security
} // namespace nimbar
