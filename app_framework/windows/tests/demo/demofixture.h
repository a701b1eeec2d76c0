#pragma once

// The demo window as the window tests use it: a temporary folder, the demo
// document, scripted dialogs and the window, torn down in the right order
// (window first, then the dialogs, which fail the test for answers never
// asked for).

#include "app_framework/windows/tests/demo/demomainwindow.h"
#include "configurator_core/values/vxcommandlineparser.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace demo {

// The record this program writes into its documents.
inline VxLastSavedWithInfo currentRecord()
{
    DemoConfiguration values;
    DemoFileManager manager(&values);
    return manager.currentSavedWithInfo();
}

// Writes a demo document at path, with the values edit leaves, saved with
// record (this program's by default). Returns path.
inline QString writeDocument(const QString& path, const std::function<void(DemoConfiguration&)>& edit = {},
                             const VxLastSavedWithInfo* record = nullptr)
{
    DemoConfiguration values;
    if (edit)
        edit(values);
    const QByteArray bytes = DemoFileManager::documentBytes(values, record ? *record : currentRecord());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the text of a bound line edit or spin box as a user does:
// select all, type, Return (which commits it).
inline void typeInto(QWidget* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Runs processCommandLine inside an event loop; answers the loop's exit code
// (1 when the window ended the program).
inline int runCommandLine(VxMainWindowExt& window, VxCommandLineParser& parser)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        window.processCommandLine(parser);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.exit(0); }, Qt::QueuedConnection);
    });
    const int code = loop.exec();
    if (code != 0) {
        // QCoreApplication::exit leaves every later nested event loop
        // returning at once; only the application's own exec clears that.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    return code;
}

struct WindowFixture
{
    explicit WindowFixture(const DemoSwitches& switches = DemoSwitches())
    {
        if (!dir.isValid())
            qFatal("no temporary folder");
        window = std::make_unique<DemoMainWindow>(&document, switches);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    DemoConfiguration& values() { return document.configuration; }
    DemoFileManager& manager() { return document.manager; }

    // Opens a document written with edit, as the Open action would.
    VxError open(const QString& name, const std::function<void(DemoConfiguration&)>& edit = {})
    {
        return window->openFile(writeDocument(path(name), edit), false);
    }

    QTemporaryDir dir;
    DemoDocument document;
    vxtest::ScriptedDialogs dialogs;
    std::unique_ptr<DemoMainWindow> window;
};

} // namespace demo
