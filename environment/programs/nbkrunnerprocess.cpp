/*
 * A QProcess whose child enters a new process group when m_newProcessGroup is set as the child is
 * created.
 */
#include "environment/programs/nbkrunnerprocess.h"

#include "environment/platform/processgroup.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

NbkRunnerProcess::NbkRunnerProcess(QObject* parent)
    : QProcess(parent)
{
    // The lambda reads the flag when called, not now.
    requestNewProcessGroup(*this, [this] { return m_newProcessGroup; });
}

void NbkRunnerProcess::setupChildProcess()
{
    if (m_newProcessGroup)
        enterNewProcessGroupInChild();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
