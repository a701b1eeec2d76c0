#include "environment/installation/nbkcanceltoken.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

NbkCancelToken::NbkCancelToken()
{
    // Tokens travel through queued connections; register the pointer type once.
    static const int metaTypeId = qRegisterMetaType<ptr_t>("NbkCancelToken::ptr_t");
    Q_UNUSED(metaTypeId)
}

NbkCancelToken::~NbkCancelToken() = default;

void NbkCancelToken::cancel()
{
    bool expected = false;
    if (m_canceled.compare_exchange_strong(expected, true))
        emit canceled();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
