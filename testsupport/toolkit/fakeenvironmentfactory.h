#pragma once

// While it lives, EnvWrapper::create gets a new FakeEnvironment whose error
// list holds `errors` (or nothing at all while `gives` is false); the last
// one made stays reachable until it is destroyed:
//
//   vxtest::FakeEnvironmentFactory factory;
//   factory.errors = QStringList {"WARNING:old tools"};
//   auto wrapper = EnvWrapper::create(false, 3, errors);
//   emit factory.last->startStep(3, "Loading");

#include "testsupport/environment/fakeenvironment.h"

#include <QPointer>
#include <QStringList>

namespace vxtest {

class FakeEnvironmentFactory
{
public:
    FakeEnvironmentFactory();
    // Puts the library's own factory back.
    ~FakeEnvironmentFactory();
    FakeEnvironmentFactory(const FakeEnvironmentFactory&) = delete;
    FakeEnvironmentFactory& operator=(const FakeEnvironmentFactory&) = delete;

    bool gives = true;
    QStringList errors; // "TYPE:message" texts
    QPointer<tessaro::nbk::nbkqueryapi::FakeEnvironment> last;
};

} // namespace vxtest
