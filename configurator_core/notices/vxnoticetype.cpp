/*
 * Defines the notice categories. Each standard type is a function-local static, built on the first
 * call with translated names and, only when a QApplication exists, an icon. The constructor
 * renders the icon once into an inline PNG image tag, so a type made without a GUI application
 * carries an image tag with empty data. fromKind maps an order to one of the five standard types.
 * The metatype registration lets types travel in QVariants, as the filter toggles' data does.
 */
#include "configurator_core/notices/vxnoticetype.h"

#include "configurator_core/notices/vxicons.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>

#include <array>

namespace nimbar {
namespace config_toolkit {

namespace {

// Translates in the "QApplication" context, so the translations must be found under that context.
QString translated(const char* text)
{
    return QCoreApplication::translate("QApplication", text);
}

// Icons need a widgets application; without one the standard types keep a null icon.
bool hasWidgetsApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QString iconHtmlOf(const QIcon& icon)
{
    QByteArray png;
    // A null icon, or one without a GUI application to render it, gives an empty image part.
    if (!icon.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG", 100);
    }
    return QStringLiteral("<img src='data:image/png;base64, %1'>").arg(QString::fromLatin1(png.toBase64()));
}

// Takes the getter rather than the icon, so the getter, which may load resources, runs only under
// a widgets application.
QIcon iconIfWidgets(const QIcon& (*icon)())
{
    return hasWidgetsApplication() ? icon() : QIcon();
}

const QIcon& infoNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("dialog-information"), resourceIcon(QStringLiteral(":/images/info")));
    return icon;
}

// Derived from the warning icon in faded form and cached on first use.
const QIcon& sideEffectNoticeIcon()
{
    static const QIcon icon = fadedIcon(warningNoticeIcon(), QSize(16, 16));
    return icon;
}

} // namespace

VxNoticeType::VxNoticeType(int order, QString name, QString pluralName, QIcon icon)
    : m_order(order)
    , m_name(std::move(name))
    , m_pluralName(std::move(pluralName))
    , m_icon(std::move(icon))
    , m_iconHtml(iconHtmlOf(m_icon))
{ }

bool VxNoticeType::operator==(const VxNoticeType& other) const
{
    return m_order == other.m_order && m_name == other.m_name;
}

const VxNoticeType& VxNoticeType::warning()
{
    static const VxNoticeType type(20, translated("Warning"), translated("Warnings"),
                                   iconIfWidgets(&warningNoticeIcon));
    return type;
}

const VxNoticeType& VxNoticeType::task()
{
    static const VxNoticeType type(30, translated("Task"), translated("Tasks"), iconIfWidgets(&taskNoticeIcon));
    return type;
}

const VxNoticeType& VxNoticeType::sideEffect()
{
    static const VxNoticeType type(50, translated("Side Effect"), translated("Side Effects"),
                                   iconIfWidgets(&sideEffectNoticeIcon));
    return type;
}

// The lookup table and the empty fallback are built once. Any unlisted order, such as 0 or 60,
// returns the empty type with order -1.
const VxNoticeType& VxNoticeType::fromKind(int order)
{
    static const std::array<const VxNoticeType*, 5> standard
        = {&policyErrorNoticeType(), &warning(), &task(), &infoNoticeType(), &sideEffect()};
    static const VxNoticeType empty;
    for (const VxNoticeType* type : standard) {
        if (type->order() == order)
            return *type;
    }
    return empty;
}

const VxNoticeType& policyErrorNoticeType()
{
    static const VxNoticeType type(10, translated("Error"), translated("Errors"), iconIfWidgets(&errorNoticeIcon));
    return type;
}

const VxNoticeType& infoNoticeType()
{
    static const VxNoticeType type(40, translated("Info"), translated("Infos"), iconIfWidgets(&infoNoticeIcon));
    return type;
}

namespace {
// Lets a type travel in a QVariant under its qualified name from start-up on.
const int noticeTypeMetaTypeId = qRegisterMetaType<VxNoticeType>("nimbar::config_toolkit::VxNoticeType");
} // namespace

} // namespace config_toolkit
} // namespace nimbar
