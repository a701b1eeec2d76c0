#pragma once

#include <QDialog>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The answer to a concrete file manager's new-file question.
class VxNewFileRequest
{
public:
    VxNewFileRequest() = default;
    VxNewFileRequest(int requestResult, const QString& requestPath)
        : result(requestResult)
        , path(requestPath)
    { }
    virtual ~VxNewFileRequest() = default;

    // QDialog::Accepted when the user asked for the new file.
    int result = QDialog::Rejected;
    // The path the user chose.
    QString path;
};

} // namespace config_toolkit
} // namespace nimbar
