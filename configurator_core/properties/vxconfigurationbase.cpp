/*
 * Implements the base document's notice summaries, its reset sequence and the helpers that forward
 * to its signals. Every notice query calls the virtual notices() afresh, so subclasses supply the
 * content and the base reports none. reset brackets resetToDefaults between the loading flag and
 * configLoading, then emits configLoaded through onConfigLoaded. Only after that does it clear the
 * modified flag, so a modification marked by changes during the reset is cleared again.
 */
#include "configurator_core/properties/vxconfigurationbase.h"

#include <QStringList>

namespace nimbar {
namespace config_toolkit {

VxConfigurationBase::VxConfigurationBase(int majorVersion, int minorVersion, int patchVersion, QObject* parent,
                                         int formatVersion)
    : QObject(parent)
    , m_majorVersion(majorVersion)
    , m_minorVersion(minorVersion)
    , m_patchVersion(patchVersion)
    , m_formatVersion(formatVersion)
{ }

VxConfigurationBase::~VxConfigurationBase() = default;

VxNoticeType VxConfigurationBase::mostSevereNoticeType()
{
    VxNotices all;
    notices(all);
    const VxNotice* worst = nullptr;
    for (const VxNotice& notice : all) {
        // A smaller order() counts as more severe, and the strict comparison keeps the first of
        // equally severe notices.
        if (!worst || notice.type().order() < worst->type().order())
            worst = &notice;
    }
    // With no notices the answer is Side Effect.
    return worst ? worst->type() : VxNoticeType::sideEffect();
}

bool VxConfigurationBase::keepsCleanOnRenamedOpen()
{
    return false;
}

void VxConfigurationBase::notices(VxNotices&)
{ }

void VxConfigurationBase::reset()
{
    // The flag is set before configLoading is emitted, so listeners that check isLoading() already
    // see the load in progress.
    m_loading = true;
    emit configLoading();
    resetToDefaults();
    onConfigLoaded();
    m_loading = false;
    // setModified always emits modifiedChanged, so every reset announces the clean state even if
    // the flag was already false.
    setModified(false);
}

void VxConfigurationBase::resetToDefaults()
{ }

void VxConfigurationBase::onConfigLoaded()
{
    emit configLoaded();
}

void VxConfigurationBase::setModified(bool modified)
{
    m_modified = modified;
    emit modifiedChanged();
}

QString VxConfigurationBase::noticesText()
{
    VxNotices all;
    notices(all);
    QStringList entries;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const VxNotice& notice = all[i];
        // For type "Error" and message "Bad value" the line becomes "1. Error: Bad value."; a
        // message already ending in a period gets no second one.
        QString line = notice.type().name() + tr(": ") + notice.message();
        if (!line.endsWith(QLatin1Char('.')))
            line += QLatin1Char('.');
        entries.append(tr("%1. %2").arg(QString::number(i + 1), line));
    }
    // An empty string when there are no notices.
    return entries.join(QLatin1Char('\n'));
}

bool VxConfigurationBase::hasNoErrors()
{
    VxNotices all;
    notices(all);
    // Only notices of exactly this type count; other severities leave the answer true.
    const VxNoticeType& error = policyErrorNoticeType();
    for (const VxNotice& notice : all) {
        if (notice.type() == error)
            return false;
    }
    return true;
}

void VxConfigurationBase::announceChange(const QString& description, int id)
{
    emit configurationChanged(description, id);
}

void VxConfigurationBase::announceLoading()
{
    emit configLoading();
}

void VxConfigurationBase::announceUndoExecutionStart()
{
    emit undoExecutionStart();
}

void VxConfigurationBase::announceUndoExecutionEnd()
{
    emit undoExecutionEnd();
}

} // namespace config_toolkit
} // namespace nimbar
