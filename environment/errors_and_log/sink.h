#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where the environment log's records go.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool isOpen() const = 0;
    // Writes one record and flushes it; the result is informational only.
    virtual bool write(const QString& record) = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
