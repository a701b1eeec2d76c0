#pragma once

#include "xml_documents/ivxconfigurationfilesection.h"

#include <QString>
#include <QStringList>

namespace vxtest {

// A section of the tests' configuration document:
//   <Name value="..."><Item>...</Item>...</Name>
// An attribute "fail" makes read throw a located error after the value was taken.
class TestSection : public nimbar::config_toolkit::IVxConfigurationFileSection
{
public:
    explicit TestSection(const QString& name);

    QString name() const override { return m_name; }
    void read(QXmlStreamReader& reader, int formatVersion) override;
    void write(QXmlStreamWriter& writer) override;

    QString value;
    QStringList items;
    int readCount = 0;

private:
    QString m_name;
};

} // namespace vxtest
