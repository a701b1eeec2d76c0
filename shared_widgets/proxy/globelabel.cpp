/*
 * A QLabel that shows a globe or a no-globe picture from the shared resources, scaled into at most
 * 16 by 16 pixels. It starts disabled with the globe. updateState swaps the picture, enables the
 * label only when online and sets its tooltip.
 */
#include "shared_widgets/proxy/globelabel.h"

#include "shared_widgets/widgets/sharedwidgetresources.h"

#include <QPixmap>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

GlobeLabel::GlobeLabel(QWidget* parent)
    : QLabel(parent)
{
    // The resources must be registered before the pixmap is loaded from its resource path.
    initSharedWidgetResources();
    setPixmap(QPixmap(QStringLiteral(":/images/globe")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(0, 0);
    setMaximumSize(16, 16);
    setText(QString());
    setScaledContents(true);
    setEnabled(false);
}

GlobeLabel::~GlobeLabel() = default;

void GlobeLabel::updateState(bool localContent, bool switchable)
{
    setEnabled(!localContent);
    setPixmap(QPixmap(localContent ? QStringLiteral(":/images/no-globe") : QStringLiteral(":/images/globe")));
    QString tip = tr("You are %1.").arg(localContent ? tr("offline") : tr("online"));
    if (switchable)
        tip += tr(" Go to Settings menu to change online/offline mode.");
    setToolTip(tip);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
