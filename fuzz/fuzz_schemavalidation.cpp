// Validates arbitrary bytes with the tests' schema set (the tests' document
// and the generic configuration document). Beyond crashes, leaks, undefined
// behaviour and hangs it aborts when Xerces-C opened a file or asked for a
// URL itself: every entity must be served from the ":/" resources or refused.

#include "testsupport/toolkit/testdocument.h"
#include "testsupport/toolkit/xercesaccessspy.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/vxxmlschemaset.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace nimbar::config_toolkit::xml_utils;

namespace {

struct Fixture
{
    Fixture()
    {
        vxtest::TestDocument::addSchemas(set);
        spy = std::make_unique<vxtest::XercesAccessSpy>();
    }
    VxXmlSchemaSet set;
    std::unique_ptr<vxtest::XercesAccessSpy> spy;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    try {
        f.set.validate(buffer, QStringLiteral("fuzz.xml"), QString());
    } catch (const VxXmlParseException&) {
        // A document without a start element.
    }
    const QString problem = f.spy->problem();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
