#pragma once

// For measuring and fuzzing the status console model: a console whose
// display hooks do nothing, and the model's cleaning for classification
// written with the plain URL pattern, which backtracks exponentially on some
// lines but must agree with the model's own wherever it completes. Header
// only, so that fuzz targets can use it without the test-support library.

#include "shared_widgets/console/statusconsolebase.h"

#include <QRegularExpression>
#include <QString>

namespace vxtest {

class SilentConsole : public tessaro::nbk::shared_toolkit::StatusConsoleBase
{
protected:
    void beginFirstMessage() override { }
    void updateView() override { }
    void appendLine(const QString&) override { }
    void insertText(const QString&) override { }
    void insertAltText(const QString&) override { }
    void adjustType(int&) override { }
};

inline QString cleanWithPlainUrlPattern(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("(\"[^\"]*\")|('[^']*')"));
    static const QRegularExpression path(QStringLiteral("(\\/[a-zA-Z0-9_\\-\\.]+)+"));
    static const QRegularExpression url(QStringLiteral("((https?|ftp)://(-\\.)?([^\\s/?\\.#-]+\\.?)+(/[^\\s]*)?$)"));
    QString clean = text;
    clean.remove(QStringLiteral("for any warnings or errors"), Qt::CaseInsensitive);
    return clean.remove(quoted).remove(path).remove(url);
}

} // namespace vxtest
