#pragma once

#include <QString>

#include <stdexcept>

class QXmlStreamReader;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// A located XML error: "source(line,column): message". what() holds the same
// text as UTF-8.
class VxXmlParseException : public std::runtime_error
{
public:
    explicit VxXmlParseException(const QString& message);
    VxXmlParseException(const QString& source, qint64 line, qint64 column, const QString& message);
    // Located at the reader's current position, named after its device.
    VxXmlParseException(QXmlStreamReader& reader, const QString& message);

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
