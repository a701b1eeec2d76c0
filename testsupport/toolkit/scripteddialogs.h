#pragma once

// Answers the toolkit's dialogs from a script, so that widget tests never
// block on a modal box. While it lives it is the process-wide VxDialogs.
//
//   vxtest::ScriptedDialogs dialogs;
//   dialogs.answer(QMessageBox::Yes);              // next message box
//   dialogs.answerFileName(dir.filePath("x"));     // next open or save dialog
//   window.close();
//   QCOMPARE(dialogs.requests().size(), 1);
//   QVERIFY(dialogs.last().text.contains("modified"));
//
// Each request takes the next queued answer. A request with no answer left,
// or whose answer is of another kind, is unexpected: it gets Cancel (or an
// empty name, or false) and fails the running test function. Answers still
// queued when the object is destroyed fail the test too (a dialog that was
// expected did not come). Failures are also kept in failures() for requests
// made outside a test function.

#include "app_framework/windows/vxdialogs.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

namespace vxtest {

class ScriptedDialogs : public nimbar::config_toolkit::VxDialogs
{
public:
    enum class Kind {
        MessageBox,
        About,
        OpenFileName,
        OpenFileNames,
        SaveFileName,
        OpenNewFileName,
        ExistingDirectory,
        OpenUrl,
        Dialog
    };

    struct Request
    {
        Kind kind = Kind::MessageBox;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title; // box title or dialog caption
        QString text;
        QString details;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString startPath; // file dialogs
        QString filter;
        QString selectedFilter; // as the caller preset it
        QUrl url;
        bool expected = false; // false when it found no fitting answer
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next message box returns button; when textPart is given, the box's
    // text must contain it.
    void answer(QMessageBox::StandardButton button, const QString& textPart = QString());
    // The next About box is expected.
    void acceptAbout();
    // The next open, open-new or save dialog (single file) returns name; empty means cancelled.
    void answerFileName(const QString& name);
    void answerFileNames(const QStringList& names);
    void answerFolder(const QString& folder);
    // The next openUrl returns result.
    void acceptUrl(bool result = true);
    // The next dialog run through execDialog really runs; action, when given,
    // is called with it from inside its event loop (to press a button).
    void runDialog(std::function<void(QDialog&)> action = {});

    const QVector<Request>& requests() const { return m_requests; }
    // The last request; an empty one when there is none.
    Request last() const;
    int count(Kind kind) const;
    // Answers not used yet.
    int pending() const { return m_answers.size(); }
    const QStringList& failures() const { return m_failures; }
    // Forgets queued answers and requests without failing.
    void clear();

    static QString kindName(Kind kind);

    QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton, const QString& details) override;
    void about(QWidget* parent, const QString& title, const QString& text) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                         QString* selectedFilter, QFileDialog::Options options) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                              QString* selectedFilter, QFileDialog::Options options) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                         QString* selectedFilter, QFileDialog::Options options) override;
    QString openNewFileName(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter,
                            QString* selectedFilter, QFileDialog::Options options) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                              QFileDialog::Options options) override;
    bool openUrl(const QUrl& url) override;
    int execDialog(QDialog* dialog) override;

private:
    struct Answer
    {
        explicit Answer(Kind answerKind)
            : kind(answerKind)
        { }

        Kind kind;
        QMessageBox::StandardButton button = QMessageBox::Cancel;
        QString textPart;
        QStringList names;
        bool result = true;
        std::function<void(QDialog&)> action;
    };

    // Records the request and takes the answer for it; false when unexpected.
    bool take(Request request, Answer* answer);
    void fail(const QString& message);

    QVector<Answer> m_answers;
    QVector<Request> m_requests;
    QStringList m_failures;
    nimbar::config_toolkit::VxDialogs* m_previous;
};

} // namespace vxtest
