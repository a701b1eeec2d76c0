#pragma once

#include <QWidget>

class QAction;
class QPlainTextEdit;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {
class ErrorFrame;
}
} // namespace nbk
} // namespace tessaro

namespace nimbar {
namespace config_toolkit {

class VxLineEditWithButton;

// A read-only, unwrapped text in a fixed-width font with a search entry above
// it. Every occurrence of the search text is highlighted while the user types;
// the entry gets a red border when there is none. Find next, find previous and
// focusing the entry work through the standard shortcuts while the focus is in
// the view, and through the text's context menu.
class VxSearchableTextView : public QWidget
{
    Q_OBJECT

public:
    explicit VxSearchableTextView(QWidget* parent = nullptr);
    ~VxSearchableTextView() override;

    // Replaces the whole text and highlights the current search text in it.
    void setText(const QString& text);

    QString searchText() const;
    void setSearchText(const QString& searchText);

    // Whether the last highlighting found an occurrence.
    bool hasMatches() const { return m_hasMatches; }

    QAction* findNextAction() const { return m_findNextAction; }
    QAction* findPreviousAction() const { return m_findPreviousAction; }
    QAction* findAction() const { return m_findAction; }
    VxLineEditWithButton* searchBox() const { return m_searchBox; }
    tessaro::nbk::shared_toolkit::ErrorFrame* errorFrame() const { return m_errorFrame; }
    QPlainTextEdit* textEdit() const { return m_textEdit; }

public slots:
    void findNext();
    void findPrevious();
    void updateHighlight(const QString& searchText);
    void showContextMenu(const QPoint& pos);
    void focusFind();

private:
    void find(bool backward);

    QAction* m_findNextAction;
    QAction* m_findPreviousAction;
    QAction* m_findAction;
    VxLineEditWithButton* m_searchBox;
    tessaro::nbk::shared_toolkit::ErrorFrame* m_errorFrame;
    QPlainTextEdit* m_textEdit;
    bool m_hasMatches = false;
};

} // namespace config_toolkit
} // namespace nimbar
