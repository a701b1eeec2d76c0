#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The category of a notice. Lower orders are more severe; order -1 marks the
// empty type. The icon HTML is computed once at construction and carried by
// copies, so copying never renders the icon again.
class VxNoticeType
{
public:
    // The empty type: order -1, no names, null icon, empty icon HTML.
    VxNoticeType() = default;
    VxNoticeType(int order, QString name, QString pluralName, QIcon icon);

    VxNoticeType(const VxNoticeType&) = default;
    VxNoticeType(VxNoticeType&&) = default;
    VxNoticeType& operator=(const VxNoticeType&) = default;
    VxNoticeType& operator=(VxNoticeType&&) = default;

    int order() const { return m_order; }
    const QString& name() const { return m_name; }
    const QString& pluralName() const { return m_pluralName; }
    const QIcon& icon() const { return m_icon; }
    // "<img src='data:image/png;base64, ...'>" of the icon at 16x16.
    const QString& iconHtml() const { return m_iconHtml; }

    // Equal by order and name; plural name and icon play no part.
    bool operator==(const VxNoticeType& other) const;
    bool operator!=(const VxNoticeType& other) const { return !(*this == other); }
    // By order alone, so two types of one order with different names are equivalent.
    bool operator<(const VxNoticeType& other) const { return m_order < other.m_order; }

    // The standard types (Error 10 is policyErrorNoticeType, Info 40 is infoNoticeType).
    static const VxNoticeType& warning();
    static const VxNoticeType& task();
    static const VxNoticeType& sideEffect();

    // The standard type of that order, or the empty type for any other number.
    static const VxNoticeType& fromKind(int order);

private:
    int m_order = -1;
    QString m_name;
    QString m_pluralName;
    QIcon m_icon;
    QString m_iconHtml;
};

// Error (10): the type of the policy's validation notices.
const VxNoticeType& policyErrorNoticeType();
// Info (40).
const VxNoticeType& infoNoticeType();

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::config_toolkit::VxNoticeType)
