#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// The place in a configuration that a notice concerns.
class VxLocation
{
public:
    virtual ~VxLocation();
    // Shown in the notice list's "Location" column and in clipboard copies.
    virtual QString text() const = 0;
    // Followed by whoever handles a request to go to the notice.
    virtual QStringList path() const = 0;
    virtual std::unique_ptr<VxLocation> clone() const = 0;

protected:
    VxLocation() = default;
    VxLocation(const VxLocation&) = default;
    VxLocation& operator=(const VxLocation&) = default;
};

} // namespace config_toolkit
} // namespace nimbar
