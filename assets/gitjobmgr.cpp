#include "assets/gitjobmgr.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitJobMgr::GitJobMgr(Logger* logger, QObject* parent)
    : QObject(parent)
    , mLogger(logger)
{ }

GitJobMgr::~GitJobMgr() = default;

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
