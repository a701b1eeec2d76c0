// Feeds arbitrary bytes, as a folder's "props.json", to the readers of asset
// and BSP instances and of the BSP JSON document. Beyond crashes, leaks and
// undefined behaviour it checks that a document that loads is saved as one
// that loads back to the same content.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/assetinstance.h"
#include "manifests/bspinstance.h"
#include "projects/bspjson.h"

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
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz_propsjson-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return QDir(QString::fromLocal8Bit(pattern));
    }();
    return dir;
}

void writeProps(const QByteArray& bytes)
{
    QFile file(folder().filePath(QStringLiteral("props.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    writeProps(input);

    QueryAPIErrorList errors;
    AssetInstance asset;
    asset.load(&errors, folder());

    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(&errors, folder());
    if (!bsp)
        return 0;
    BspJson& json = *bsp->bspJson();
    QVariantMap props;
    QStringList list;
    QVariantMap chips;
    QString deps;
    json.props(props);
    json.capabilities(list);
    json.chips(chips);
    json.depsDir(deps);
    json.ignoreDirs(list);
    bsp->capabilitiesText();
    bsp->cloneWithName(QStringLiteral("clone"));

    json.setMinTools(QStringLiteral("3.1"));
    const QVariantMap document = json.document();
    if (!json.save()) {
        std::fprintf(stderr, "save failed\n");
        std::abort();
    }
    BspJson again(&errors);
    if (!again.load(json.path()) || again.document() != document) {
        std::fprintf(stderr, "the saved document does not load back the same\n");
        std::abort();
    }
    return 0;
}
