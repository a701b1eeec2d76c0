#include "shared_widgets/widgets/descriptionpane.h"

#include "app_framework/windows/vxdialogs.h"

#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// A document that answers every resource request (images, style sheets)
// with nothing instead of asking the pane to read it.
class ResourcelessDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

} // namespace

void guardDescriptionPane(QTextBrowser* pane)
{
    const QString html = pane->toHtml();
    pane->setDocument(new ResourcelessDocument(pane));
    pane->setHtml(html);
    pane->setOpenLinks(false);
    pane->setOpenExternalLinks(false);
    QObject::connect(pane, &QTextBrowser::anchorClicked, pane, [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            nimbar::config_toolkit::VxDialogs::instance().openUrl(url);
    });
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
