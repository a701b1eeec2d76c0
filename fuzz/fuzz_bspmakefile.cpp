// Feeds arbitrary bytes to the BSP model as "bsp.mk": a load (the parser
// with its device rules), one variable set to new values, and a second
// parse of what was written. Beyond crashes, leaks and undefined behaviour
// it checks that every line that is not one of that variable's assignments
// comes back as it was.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/tooldb.h"
#include "projects/bsp/bspdatamodel.h"
#include "projects/tests/bspfixture.h"
#include "testsupport/environment/fixtureenvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QDir& folder()
{
    static const QDir dir = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz_bspmakefile-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        QDir made(QString::fromLocal8Bit(pattern));
        made.mkdir(QStringLiteral("TARGET_F"));
        return QDir(made.filePath(QStringLiteral("TARGET_F")));
    }();
    return dir;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(folder().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FixtureEnvironment env;
    static const bool ready = [] {
        env.setToolDb(std::make_shared<ToolDb>());
        writeFile(QStringLiteral("props.json"), "{}");
        return true;
    }();
    Q_UNUSED(ready)

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    writeFile(QStringLiteral("bsp.mk"), input);
    QueryAPIErrorList errors;
    BSPDataModel model(&errors, &env);
    if (!model.loadBsp(folder(), QString(), QString()))
        return 0;
    model.device();
    model.mpnList();
    model.bspComponents();
    const QString name
        = model.makefileAssignments().isEmpty() ? QStringLiteral("FUZZ_V") : model.makefileAssignments().firstKey();
    const QList<QByteArray> before = bsptest::otherLineBytes(model, name, input);
    if (!model.setMakeVariable(name, {QStringLiteral("x"), QStringLiteral("y")})) {
        std::fprintf(stderr, "the makefile was not written\n");
        std::abort();
    }
    model.clear();
    if (!model.parseMakefile(false) && errors.isEmpty())
        std::abort();
    QFile written(folder().filePath(QStringLiteral("bsp.mk")));
    if (!written.open(QIODevice::ReadOnly))
        std::abort();
    if (bsptest::otherLineBytes(model, name, written.readAll()) != before) {
        std::fprintf(stderr, "other lines changed\n");
        std::abort();
    }
    return 0;
}
