#pragma once

#include "app_framework/windows/tests/demo/democonfiguration.h"
#include "configurator_core/files/ivxcodegenerator.h"
#include "configurator_core/files/vxconfigfilemanagerbase.h"

namespace demo {

// The demo document's file: compact JSON with the extension ".tcfg".
//
//   {"format":1,"keys":["signing"],"misc":{"comment":"Demo","retries":3},
//    "saved_with":{"application":"tst_x","format":1,"tools":"","version":"1.2.0"},
//    "target":{"address":"0x1000","enabled":true,"port":"uart"}}
//
// Clipboard text wraps the same JSON as <?xml ...?><tcfg>JSON</tcfg>, which
// deserialize accepts too.
class DemoFileManager : public VxConfigFileManagerBase
{
    Q_OBJECT

public:
    explicit DemoFileManager(DemoConfiguration* configuration);

    QString fileExtension() const override;
    VxResult<QByteArray> serialize() override;
    VxResult<VxLastSavedWithInfo> deserialize(const QByteArray& bytes) override;

    // The document's bytes with the given record, for writing test files.
    static QByteArray documentBytes(const DemoConfiguration& document, const VxLastSavedWithInfo& record);
    static QString clipboardText(const QByteArray& json);

    int serializations = 0;

private:
    DemoConfiguration* m_document;
};

// Writes "demo_config.h" with the document's values into the output folder;
// fails with failure while that is not empty.
class DemoCodeGenerator : public IVxCodeGenerator
{
public:
    explicit DemoCodeGenerator(DemoConfiguration* document)
        : m_document(document)
    { }

    VxError generateCode(const QDir& outputFolder) override;

    QString failure;
    int runs = 0;

private:
    DemoConfiguration* m_document;
};

} // namespace demo
