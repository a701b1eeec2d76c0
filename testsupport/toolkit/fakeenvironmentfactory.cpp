/*
 * For as long as the object lives, EnvWrapper uses a factory that makes FakeEnvironment objects
 * carrying the configured errors; the destructor takes that factory out again.
 */
#include "testsupport/toolkit/fakeenvironmentfactory.h"

#include "shared_widgets/environment/envwrapper.h"
#include "testsupport/environment/errortexts.h"

namespace vxtest {

using namespace tessaro::nbk::nbkqueryapi;
using tessaro::nbk::shared_toolkit::EnvWrapper;

FakeEnvironmentFactory::FakeEnvironmentFactory()
{
    EnvWrapper::setEnvironmentFactory(
        [this]() -> INimbarraEnv* {
            // While `gives` is false, no fake is made, and `last` keeps pointing to the previous
            // one.
            if (!gives)
                return nullptr;
            auto* fake = new FakeEnvironment;
            // `errors` is read on each call, so a change made after construction applies to every
            // environment made later.
            fake->errorList() = errorsFromTexts(errors);
            last = fake;
            return fake;
        },
        destroyFakeEnvironment);
}

FakeEnvironmentFactory::~FakeEnvironmentFactory()
{
    EnvWrapper::resetEnvironmentFactory();
}

} // namespace vxtest
