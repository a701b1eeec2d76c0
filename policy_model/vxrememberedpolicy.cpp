/*
 * Reads and writes the settings text of a remembered policy; a text without any semicolon gives
 * time 0 and an empty name.
 */
#include "policy_model/vxrememberedpolicy.h"

namespace nimbar {
namespace security {

VxRememberedPolicy VxRememberedPolicy::fromText(const QString& text)
{
    VxRememberedPolicy remembered;
    const int separator = text.indexOf(QLatin1Char(';'));
    if (separator < 0)
        return remembered;
    bool ok = false;
    const qint64 time = text.left(separator).toLongLong(&ok);
    // A prefix that is no number still keeps the name: "x;a.pol" gives the name a.pol with time 0.
    remembered.time = ok ? time : 0;
    remembered.fileName = text.mid(separator + 1);
    return remembered;
}

QString VxRememberedPolicy::toText() const
{
    return QString::number(time) + QLatin1Char(';') + fileName;
}

} // namespace security
} // namespace nimbar
