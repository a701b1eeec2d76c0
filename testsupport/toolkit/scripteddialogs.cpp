/*
 * Replaces the installed dialog provider with a script for as long as the object lives:
 * construction installs it and keeps the previous provider, and destruction puts that one back.
 * Tests queue answers in order. Each overridden dialog call builds a Request describing what was
 * asked and passes it to take, which logs it, checks that the front answer fits, and removes that
 * answer. When no answer fits, take returns false and each caller returns its cancel value. fail
 * records every mismatch and, inside a test function, fails the test. Answers still queued at
 * destruction are reported as a failure.
 */
#include "testsupport/toolkit/scripteddialogs.h"

#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>

namespace vxtest {

using nimbar::config_toolkit::VxDialogs;

namespace {

// A single-file answer serves every single-file dialog alike.
bool fits(ScriptedDialogs::Kind answer, ScriptedDialogs::Kind request)
{
    // Example: an answer queued by answerFileName (OpenFileName) fits an open, save or open-new
    // request, while an OpenFileNames answer fits only an openFileNames request.
    if (answer == ScriptedDialogs::Kind::OpenFileName)
        return request == ScriptedDialogs::Kind::OpenFileName || request == ScriptedDialogs::Kind::SaveFileName
            || request == ScriptedDialogs::Kind::OpenNewFileName;
    return answer == request;
}

// What a file dialog was asked, as the request records it.
ScriptedDialogs::Request fileRequest(ScriptedDialogs::Kind kind, const QString& caption, const QString& startPath,
                                     const QString& filter, const QString* selectedFilter)
{
    ScriptedDialogs::Request request;
    request.kind = kind;
    request.title = caption;
    request.startPath = startPath;
    request.filter = filter;
    // Only the preset filter is recorded; the pointer is never written back, so the caller's
    // selection stays as it was.
    request.selectedFilter = selectedFilter ? *selectedFilter : QString();
    return request;
}

} // namespace

ScriptedDialogs::ScriptedDialogs()
    : m_previous(VxDialogs::install(this))
{ }

ScriptedDialogs::~ScriptedDialogs()
{
    // The previous provider is restored before any failure is reported about answers left over.
    VxDialogs::install(m_previous);
    if (!m_answers.isEmpty()) {
        QStringList kinds;
        for (const Answer& answer : qAsConst(m_answers))
            kinds << kindName(answer.kind);
        fail(QStringLiteral("answers never asked for: %1").arg(kinds.join(QStringLiteral(", "))));
    }
}

void ScriptedDialogs::answer(QMessageBox::StandardButton button, const QString& textPart)
{
    Answer answer(Kind::MessageBox);
    answer.button = button;
    answer.textPart = textPart;
    m_answers.append(answer);
}

void ScriptedDialogs::acceptAbout()
{
    m_answers.append(Answer(Kind::About));
}

void ScriptedDialogs::answerFileName(const QString& name)
{
    Answer answer(Kind::OpenFileName);
    // Stored as a one-element list, so the single-file dialogs read it with names.value(0); an
    // empty name then comes back as an empty string, which means cancelled.
    answer.names = QStringList {name};
    m_answers.append(answer);
}

void ScriptedDialogs::answerFileNames(const QStringList& names)
{
    Answer answer(Kind::OpenFileNames);
    answer.names = names;
    m_answers.append(answer);
}

void ScriptedDialogs::answerFolder(const QString& folder)
{
    Answer answer(Kind::ExistingDirectory);
    answer.names = QStringList {folder};
    m_answers.append(answer);
}

void ScriptedDialogs::acceptUrl(bool result)
{
    Answer answer(Kind::OpenUrl);
    answer.result = result;
    m_answers.append(answer);
}

void ScriptedDialogs::runDialog(std::function<void(QDialog&)> action)
{
    Answer answer(Kind::Dialog);
    answer.action = std::move(action);
    m_answers.append(answer);
}

ScriptedDialogs::Request ScriptedDialogs::last() const
{
    // With no requests this is a default Request: kind MessageBox, all texts empty, expected
    // false.
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

int ScriptedDialogs::count(Kind kind) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [kind](const Request& request) { return request.kind == kind; }));
}

void ScriptedDialogs::clear()
{
    // Failures are dropped too, and answers cleared here no longer fail in the destructor.
    m_answers.clear();
    m_requests.clear();
    m_failures.clear();
}

QString ScriptedDialogs::kindName(Kind kind)
{
    switch (kind) {
    case Kind::MessageBox:
        return QStringLiteral("message box");
    case Kind::About:
        return QStringLiteral("About box");
    case Kind::OpenFileName:
        return QStringLiteral("file name");
    case Kind::OpenFileNames:
        return QStringLiteral("file names");
    case Kind::SaveFileName:
        return QStringLiteral("save file name");
    case Kind::OpenNewFileName:
        return QStringLiteral("new file name");
    case Kind::ExistingDirectory:
        return QStringLiteral("folder");
    case Kind::OpenUrl:
        return QStringLiteral("URL");
    case Kind::Dialog:
        return QStringLiteral("dialog");
    }
    // Reached only for a value that matches none of the enumerators.
    return QString();
}

QMessageBox::StandardButton ScriptedDialogs::messageBox(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                        const QString& text, QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton,
                                                        const QString& details)
{
    Request request;
    request.kind = Kind::MessageBox;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.details = details;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    Answer answer(Kind::MessageBox);
    // With no fitting answer the box returns Cancel when it offers that button, else NoButton.
    if (!take(request, &answer))
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::NoButton;
    // An empty textPart skips the text check.
    if (!answer.textPart.isEmpty() && !text.contains(answer.textPart))
        fail(QStringLiteral("message box \"%1\" does not contain \"%2\"").arg(text, answer.textPart));
    // After a mismatch the scripted button is still returned, so the caller carries on as scripted
    // while the test is marked failed.
    if (!buttons.testFlag(answer.button))
        fail(QStringLiteral("message box \"%1\" has no button %2").arg(text).arg(int(answer.button)));
    return answer.button;
}

void ScriptedDialogs::about(QWidget*, const QString& title, const QString& text)
{
    Request request;
    request.kind = Kind::About;
    request.title = title;
    request.text = text;
    Answer answer(Kind::About);
    // The result is not used: an About box has nothing to return, and an unexpected one has
    // already been reported by take.
    take(request, &answer);
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString& startPath, const QString& filter,
                                      QString* selectedFilter, QFileDialog::Options)
{
    Request request = fileRequest(Kind::OpenFileName, caption, startPath, filter, selectedFilter);
    Answer answer(Kind::OpenFileName);
    return take(request, &answer) ? answer.names.value(0) : QString();
}

QStringList ScriptedDialogs::openFileNames(QWidget*, const QString& caption, const QString& startPath,
                                           const QString& filter, QString* selectedFilter, QFileDialog::Options)
{
    Request request = fileRequest(Kind::OpenFileNames, caption, startPath, filter, selectedFilter);
    Answer answer(Kind::OpenFileNames);
    return take(request, &answer) ? answer.names : QStringList();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& caption, const QString& startPath, const QString& filter,
                                      QString* selectedFilter, QFileDialog::Options)
{
    Request request = fileRequest(Kind::SaveFileName, caption, startPath, filter, selectedFilter);
    // Takes an OpenFileName answer because fits lets that kind serve save and open-new requests;
    // the request itself still records SaveFileName.
    Answer answer(Kind::OpenFileName);
    return take(request, &answer) ? answer.names.value(0) : QString();
}

QString ScriptedDialogs::openNewFileName(QWidget*, const QString& caption, const QString& startPath,
                                         const QString& filter, QString* selectedFilter, QFileDialog::Options)
{
    Request request = fileRequest(Kind::OpenNewFileName, caption, startPath, filter, selectedFilter);
    Answer answer(Kind::OpenFileName);
    return take(request, &answer) ? answer.names.value(0) : QString();
}

QString ScriptedDialogs::existingDirectory(QWidget*, const QString& caption, const QString& startPath,
                                           QFileDialog::Options)
{
    Request request;
    request.kind = Kind::ExistingDirectory;
    request.title = caption;
    request.startPath = startPath;
    Answer answer(Kind::ExistingDirectory);
    return take(request, &answer) ? answer.names.value(0) : QString();
}

bool ScriptedDialogs::openUrl(const QUrl& url)
{
    Request request;
    request.kind = Kind::OpenUrl;
    request.url = url;
    Answer answer(Kind::OpenUrl);
    // An unexpected URL returns false; an expected one returns whatever acceptUrl queued.
    return take(request, &answer) && answer.result;
}

int ScriptedDialogs::execDialog(QDialog* dialog)
{
    Request request;
    request.kind = Kind::Dialog;
    // dialog is dereferenced, so it must not be null; its title is recorded even when no answer
    // fits.
    request.title = dialog->windowTitle();
    Answer answer(Kind::Dialog);
    // Without a fitting answer the dialog never runs, and the caller sees a rejection.
    if (!take(request, &answer))
        return QDialog::Rejected;
    if (answer.action) {
        // Queued now, delivered by the dialog's own event loop.
        QTimer::singleShot(0, dialog, [dialog, action = answer.action] { action(*dialog); });
    }
    // exec blocks in a nested event loop until something closes the dialog; when no action was
    // queued, nothing in this class closes it.
    return dialog->exec();
}

bool ScriptedDialogs::take(Request request, Answer* answer)
{
    // Only the front answer is considered, so answers are used strictly in order. A mismatch
    // leaves the queue untouched for the next request.
    const bool expected = !m_answers.isEmpty() && fits(m_answers.first().kind, request.kind);
    request.expected = expected;
    m_requests.append(request);
    if (!expected) {
        // For a URL the URL fills the text slot; file dialogs have no text, so that part shows as
        // empty quotes, e.g. unexpected save file name "Save as" "" (next answer is for a message
        // box).
        const QString what = request.kind == Kind::OpenUrl ? request.url.toString() : request.text;
        fail(QStringLiteral("unexpected %1 \"%2\" \"%3\"%4")
                 .arg(kindName(request.kind), request.title, what,
                      m_answers.isEmpty()
                          ? QString()
                          : QStringLiteral(" (next answer is for a %1)").arg(kindName(m_answers.first().kind))));
        return false;
    }
    *answer = m_answers.takeFirst();
    return true;
}

void ScriptedDialogs::fail(const QString& message)
{
    // Kept in every case, so failures() also lists those already reported to a running test.
    m_failures.append(message);
    // Outside a test function there is no test to fail; the caller reads
    // failures(). A failed check rather than qFail, so that QEXPECT_FAIL applies.
    if (QTest::currentTestFunction()) {
        const QByteArray text = QStringLiteral("ScriptedDialogs: %1").arg(message).toUtf8();
        // __FILE__ and __LINE__ point at this function, not at the dialog call that caused the
        // failure; the message text is what identifies it.
        QTest::qVerify(false, "ScriptedDialogs", text.constData(), __FILE__, __LINE__);
    }
}

} // namespace vxtest
