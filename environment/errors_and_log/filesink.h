#pragma once

#include "environment/errors_and_log/sink.h"

#include <QFile>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Appends records to a file as UTF-8; each record is flushed at once so the
// file is complete up to the last record even after a crash.
class FileSink : public Sink
{
public:
    explicit FileSink(const QString& path);
    ~FileSink() override;

    // Opens the file for appending, creating it when missing.
    bool open();
    bool isOpen() const override;
    bool write(const QString& record) override;

private:
    QFile m_file;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
