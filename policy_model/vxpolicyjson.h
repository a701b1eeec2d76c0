#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace nimbar {
namespace security {

// Typed access to the members of a policy JSON document, shared by the
// reader and the writer. Every check failure throws VxPolicyFileException
// with "<path>: expected <type> but found <type>", the path naming the
// member as "boot_upgrade.firmware[0].boot_auth[0]".
class VxPolicyJson
{
public:
    // How a missing member reads: members fetched from a nested object by
    // reference read as null, all others as undefined.
    enum class Missing { Undefined, Null };

    static QString typeName(QJsonValue::Type type);
    static QString memberPath(const QString& parentPath, const QString& name);
    static QString elementPath(const QString& arrayPath, int index);

    static QJsonValue member(const QJsonObject& object, const QString& name, Missing missing = Missing::Undefined);

    [[noreturn]] static void throwTypeError(const QString& path, const QString& expected, const QString& found);

    static QJsonObject toObject(const QJsonValue& value, const QString& path);
    static QJsonArray toArray(const QJsonValue& value, const QString& path);
    static QString toString(const QJsonValue& value, const QString& path);
    static bool toBool(const QJsonValue& value, const QString& path);
    static double toDouble(const QJsonValue& value, const QString& path);

    // Whole numbers within range only: a fraction or a number outside the
    // range would otherwise be stored as a different value and written back
    // changed, so both are reported with the type message instead.
    static quint32 toUInt32(const QJsonValue& value, const QString& path);
    static qint32 toInt32(const QJsonValue& value, const QString& path);
    // 0 to 2147483647: ids kept in unsigned properties but written as int.
    static quint32 toNonNegativeInt32(const QJsonValue& value, const QString& path);

    // Truncates toward zero to a 64-bit integer, clamping at the ends of its
    // range, so that any JSON number converts without undefined behaviour.
    static qint64 truncateToInt64(double value);

    // The member as an object or array; a missing member or one of another
    // type gives an empty one, which the caller then stores in its place.
    static QJsonObject fetchObject(const QJsonObject& parent, const QString& name);
    static QJsonArray fetchArray(const QJsonObject& parent, const QString& name);
};

} // namespace security
} // namespace nimbar
