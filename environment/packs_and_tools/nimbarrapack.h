#pragma once

#include "environment/versions/version.h"

#include <QDir>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One installed technology pack, as its registry file describes it. Only
// built from a registry file that passed every check, so every field holds
// the file's value; the free-text fields are kept uninterpreted.
class NimbarraPack
{
public:
    virtual ~NimbarraPack() = default;

    QString guid;
    QString featureId;
    QString title;
    Version version;
    int32_t versionNumeric = 0;
    QDir location; // absolute
    QString exePath;
    QString toolImage;
    QString uninstallPath;
    QString description;
    QString tags;
    QString help;
    QString licenses;
    QString release;
    QJsonObject attributes; // empty when the registry file has none
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
