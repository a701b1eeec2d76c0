#include "policy_app/keltrove/ikeltrovecontroller.h"

#include <memory>

namespace nimbar {
namespace security {

bool runThen(IKeltroveController* driver, QObject* context, const std::function<bool()>& request,
             std::function<void(bool successful)> then)
{
    // Connected before the request: an accepted request may finish before it
    // returns. The connection ends itself before `then` runs, so that a
    // command `then` starts reports to its own receivers only.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(driver, &IKeltroveController::finished, context,
                                   [connection, then = std::move(then)](bool successful) {
                                       QObject::disconnect(*connection);
                                       then(successful);
                                   });
    if (request())
        return true;
    QObject::disconnect(*connection);
    return false;
}

} // namespace security
} // namespace nimbar
