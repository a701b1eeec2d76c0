#include "policy_model/vxpolicyjson.h"

#include "environment/installation/jsonscanner.h"
#include "policy_model/vxpolicyfileexception.h"

#include <QLocale>
#include <QObject>

#include <cmath>
#include <limits>

namespace nimbar {
namespace security {

namespace {

QString numberText(double value)
{
    // Shortest text that reads back as the same double, so the message shows the number as found:
    // 3.5 gives "3.5", 1e20 gives "1e+20".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The number when it is whole and within [minimum, maximum]; otherwise the
// type message naming the expected kind and the number found.
qint64 wholeNumber(const QJsonValue& value, const QString& path, qint64 minimum, qint64 maximum,
                   const QString& expected)
{
    // A value that is not a number fails here already, with the JSON type names rather than the
    // integer kind.
    const double d = VxPolicyJson::toDouble(value, path);
    // The range test comes first: it also rejects infinities, and it keeps the
    // conversion below within the range of qint64.
    if (!(d >= static_cast<double>(minimum) && d <= static_cast<double>(maximum)) || std::trunc(d) != d)
        VxPolicyJson::throwTypeError(path, expected, numberText(d));
    // The test also rejects NaN, whose comparisons are all false. For toInt32: -2147483648 passes
    // and converts exactly, 2147483648 fails the range, 7.25 fails the trunc test, and -0.0 passes
    // as 0.
    return static_cast<qint64>(d);
}

} // namespace

QString VxPolicyJson::typeName(QJsonValue::Type type)
{
    return tessaro::nbk::nbkqueryapi::JsonScanner::typeName(type);
}

QString VxPolicyJson::memberPath(const QString& parentPath, const QString& name)
{
    return parentPath + QLatin1Char('.') + name;
}

QString VxPolicyJson::elementPath(const QString& arrayPath, int index)
{
    return arrayPath + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QJsonValue VxPolicyJson::member(const QJsonObject& object, const QString& name, Missing missing)
{
    // constFind tells a missing member from one present with a null value; only Missing::Null
    // makes the two read alike.
    const auto it = object.constFind(name);
    if (it == object.constEnd())
        return missing == Missing::Null ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonValue::Undefined);
    return it.value();
}

void VxPolicyJson::throwTypeError(const QString& path, const QString& expected, const QString& found)
{
    throw VxPolicyFileException(QObject::tr("%1: expected %2 but found %3").arg(path, expected, found).toStdString());
}

QJsonObject VxPolicyJson::toObject(const QJsonValue& value, const QString& path)
{
    if (!value.isObject())
        throwTypeError(path, typeName(QJsonValue::Object), typeName(value.type()));
    return value.toObject();
}

QJsonArray VxPolicyJson::toArray(const QJsonValue& value, const QString& path)
{
    if (!value.isArray())
        throwTypeError(path, typeName(QJsonValue::Array), typeName(value.type()));
    return value.toArray();
}

QString VxPolicyJson::toString(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        throwTypeError(path, typeName(QJsonValue::String), typeName(value.type()));
    return value.toString();
}

bool VxPolicyJson::toBool(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        throwTypeError(path, typeName(QJsonValue::Bool), typeName(value.type()));
    return value.toBool();
}

double VxPolicyJson::toDouble(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        throwTypeError(path, typeName(QJsonValue::Double), typeName(value.type()));
    return value.toDouble();
}

quint32 VxPolicyJson::toUInt32(const QJsonValue& value, const QString& path)
{
    return static_cast<quint32>(
        wholeNumber(value, path, 0, std::numeric_limits<quint32>::max(), QStringLiteral("uint32")));
}

qint32 VxPolicyJson::toInt32(const QJsonValue& value, const QString& path)
{
    return static_cast<qint32>(wholeNumber(value, path, std::numeric_limits<qint32>::min(),
                                           std::numeric_limits<qint32>::max(), QStringLiteral("int32")));
}

quint32 VxPolicyJson::toNonNegativeInt32(const QJsonValue& value, const QString& path)
{
    // The upper bound is qint32's maximum, so the result also fits an int when written back.
    return static_cast<quint32>(
        wholeNumber(value, path, 0, std::numeric_limits<qint32>::max(), QStringLiteral("non-negative int32")));
}

qint64 VxPolicyJson::truncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it converts.
    constexpr double limit = 9223372036854775808.0;
    // Example: 1e19 clamps to the maximum and -1e19 to the minimum; -2^63 itself converts exactly,
    // and -2.7 truncates to -2.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

QJsonObject VxPolicyJson::fetchObject(const QJsonObject& parent, const QString& name)
{
    // Unlike toObject and toArray above, these take no path and never throw; the empty result
    // comes from QJsonValue's own conversion.
    return parent.value(name).toObject();
}

QJsonArray VxPolicyJson::fetchArray(const QJsonObject& parent, const QString& name)
{
    return parent.value(name).toArray();
}

} // namespace security
} // namespace nimbar
