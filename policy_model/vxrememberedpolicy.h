#pragma once

#include <QString>
#include <QtGlobal>

namespace nimbar {
namespace security {

// The remembered policy of a folder as stored in the settings: when it was
// last used and the policy file's name, as "<seconds since epoch>;<name>".
struct VxRememberedPolicy
{
    qint64 time = 0; // seconds since the epoch, UTC; 0 when the text has none
    QString fileName;

    // Splits at the first semicolon, so the name may hold semicolons itself.
    static VxRememberedPolicy fromText(const QString& text);
    QString toText() const;
};

} // namespace security
} // namespace nimbar
