// Feeds arbitrary bytes to the BSP template reader: the input, split at the
// byte 0x1E, is the template's "props.json", two file lists "a.lst" and
// "b.lst" and the value of the device parameter "p" (a second value, for
// "q", may follow). Beyond crashes, leaks and undefined behaviour it checks
// that only the reader's runtime error leaves it and that every path a
// result names lies inside its folder.

#include "environment/installation/foldertrees.h"
#include "projects/bsp/templatejson.h"
#include "projects/relativepaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QDir& folder()
{
    static const QDir dir = [] {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz_templatejson-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return QDir(QString::fromLocal8Bit(pattern));
    }();
    return dir;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(folder().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

void checkFiles(const QHash<QString, QString>& files)
{
    const QString root = folder().absolutePath();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!isRelativePathInside(it.key()) || !resolvesInside(it.value(), root)) {
            std::fprintf(stderr, "a path leads outside: %s <- %s\n", qPrintable(it.key()), qPrintable(it.value()));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts
        = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)).split('\x1e');
    writeFile(QStringLiteral("props.json"), parts.value(0));
    writeFile(QStringLiteral("a.lst"), parts.value(1));
    writeFile(QStringLiteral("b.lst"), parts.value(2));
    const QHash<QString, QString> parameters {{QStringLiteral("p"), QString::fromUtf8(parts.value(3))},
                                              {QStringLiteral("q"), QString::fromUtf8(parts.value(4))}};
    try {
        const TemplateJson parsed(folder().filePath(QStringLiteral("props.json")));
        for (const auto& set : parsed.componentSets().values() + parsed.defineSets().values()) {
            for (const TemplateJson::Question& question : set) {
                for (const TemplateJson::Option& option : question.options)
                    checkFiles(option.files);
            }
        }
        const TemplateJson::Result result = parsed.evaluate(parameters);
        checkFiles(result.files);
        checkFiles(result.filesInit);
        for (const QString& reference : result.deps) {
            if (!resolvesInside(reference, folder().absolutePath()))
                std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
