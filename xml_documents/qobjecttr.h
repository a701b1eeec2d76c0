#pragma once

#include <QCoreApplication>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The texts of the XML documents, their validation and the parameter records
// are translated in the context "QObject".
inline QString qobjectTr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace config_toolkit
} // namespace nimbar
