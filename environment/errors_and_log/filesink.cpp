/*
 * Appends each record to the file as UTF-8 and flushes it at once; write returns the flush result,
 * so a failed write shows only through that.
 */
#include "environment/errors_and_log/filesink.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

FileSink::FileSink(const QString& path)
    : m_file(path)
{ }

FileSink::~FileSink() = default;

bool FileSink::open()
{
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool FileSink::isOpen() const
{
    return m_file.isOpen();
}

bool FileSink::write(const QString& record)
{
    m_file.write(record.toUtf8());
    return m_file.flush();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
