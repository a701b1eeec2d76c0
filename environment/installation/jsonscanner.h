#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A pass over JSON bytes from outside (policies, settings, tool descriptions,
// registries, manifests), before they are parsed, for what the parser
// would accept but not keep as written:
// - a member name given twice in one object: the parsed document holds only
//   one of the two values, so a save would drop the other without a word
//   (and Qt 5.15's parser leaks the dropped value when it is a container);
// - a backslash before a non-ASCII byte, which the parser turns into a
//   character that the file does not hold.
// The reader refuses such files. The pass never stops at anything the parser
// accepts, so nothing after it escapes the check; on a real syntax error it
// stops quietly and leaves the message to the parser.
class JsonScanner
{
public:
    enum class Problem { None, DuplicateMember, IllegalEscape };

    struct Finding
    {
        Problem problem = Problem::None;
        int offset = -1; // of the second name's opening quote, or of the backslash
        QString path; // of the duplicate member: "boot_upgrade.firmware[0].id"
        QString name; // the duplicate member's own name: "id"
    };

    // The first problem in text order.
    static Finding scan(const QByteArray& bytes);

    // The problem as the environment's readers word it after their own
    // prefix: "duplicate member 'nbk.proxy_mode'" or "illegal escape
    // sequence"; empty for none.
    static QString describe(const Finding& finding);

    // A value type as the readers name it in messages: "null", "bool",
    // "double", "string", "array", "object", "undefined" (a missing value).
    static QString typeName(QJsonValue::Type type);

    // "line:column" of a byte offset, both from 1 and counted in bytes; an
    // offset on a line break counts as the first column of the next line.
    static QString lineColumn(const QByteArray& bytes, int offset);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
