#pragma once

// Records every file that Xerces-C opens itself and every URL it asks its
// network accessor for, while the object lives. Validation of outside
// documents must leave both lists empty: entities are answered by the schema
// set's resolver, never by Xerces-C's own file or network access.
//
//   VxXmlSchemaSet set;                   // keeps the Xerces-C platform up
//   set.addSchema(...);
//   vxtest::XercesAccessSpy spy;          // destroyed before the set
//   set.validate(...);
//   QCOMPARE(spy.files(), QStringList());
//
// Make it only while the platform is up (a schema set exists), and let it go
// before the platform ends; calls are passed on to Xerces-C's own objects.

#include <QStringList>

#include <memory>

namespace vxtest {

class XercesAccessSpy
{
public:
    XercesAccessSpy();
    ~XercesAccessSpy();

    XercesAccessSpy(const XercesAccessSpy&) = delete;
    XercesAccessSpy& operator=(const XercesAccessSpy&) = delete;

    // Paths Xerces-C opened, in order.
    QStringList files() const;
    // URLs Xerces-C asked for, in order.
    QStringList urls() const;
    void clear();
    // "Xerces-C resolved an entity itself: ..." when either list is not
    // empty, else empty.
    QString problem() const;

    struct Log
    {
        QStringList files;
        QStringList urls;
    };

private:
    std::shared_ptr<Log> m_log;
    void* m_fileManager;
    void* m_netAccessor;
};

} // namespace vxtest
