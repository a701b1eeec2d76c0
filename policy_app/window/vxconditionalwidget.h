#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace nimbar {
namespace config_toolkit {

// A start page (a framed text whose links are handed to the owner) or the
// content widget, one at a time. The owner chooses which one shows.
class VxConditionalWidgetBase : public QWidget
{
    Q_OBJECT

public:
    static constexpr int startPageIndex = 0;
    static constexpr int contentIndex = 1;

    QStackedLayout* stackedLayout() const { return m_stackedLayout; }
    int currentIndex() const;
    void setCurrentIndex(int index);

    QString text() const { return m_text; }
    QLabel* label() const { return m_label; }

signals:
    void linkActivated(QString link);

protected:
    VxConditionalWidgetBase(QWidget* content, const QString& text, QWidget* parent);

private:
    QString m_text;
    QLabel* m_label = nullptr;
    QStackedLayout* m_stackedLayout = nullptr;
};

template <class Content> class VxConditionalWidget : public VxConditionalWidgetBase
{
public:
    VxConditionalWidget(Content* content, const QString& text, QWidget* parent)
        : VxConditionalWidgetBase(content, text, parent)
        , m_content(content)
    { }

    Content* content() const { return m_content; }

private:
    Content* m_content;
};

} // namespace config_toolkit
} // namespace nimbar
