#pragma once

#include <QByteArrayList>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// How one setting is named on screen and in the file, and which environment
// variables (first non-empty wins) fix its value.
struct SettingDefinition
{
    QString displayName;
    QString key;
    QByteArrayList environmentVariables;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
