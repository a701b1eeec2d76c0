#pragma once

#include "projects/bsp/templatejson.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Program;

// One assignment line of "bsp.mk". The line is rebuilt as the name, the
// operator and the values joined with one blank.
struct MakefileAssignment
{
    int line = 0; // index in the model's makefile lines
    bool conditional = false; // inside an ifeq/ifneq/ifdef/ifndef block
    QString assignOperator; // as matched, with its blanks
    QStringList values; // the rest split at runs of white space, empty parts kept
};

// One configurator offered for a BSP's design file.
struct BSPConfiguratorInfo
{
    BSPConfiguratorInfo(const QString& extension, const QString& designFile, std::shared_ptr<const Program> program,
                        const QMap<QString, QString>& macros)
        : extension(extension)
        , designFile(designFile)
        , program(std::move(program))
        , macros(macros)
    { }

    QString extension; // lower case, without the dot
    QString designFile; // absolute path
    std::shared_ptr<const Program> program;
    QMap<QString, QString> macros;
};

// A component or define question of the BSP's template for its device.
struct BspQuestion
{
    bool isComponent = false; // the answer goes to BSP_COMPONENTS, else BSP_DEFINES
    QString display;
    QString description;
    bool required = false;
    QVector<TemplateJson::Option> options;
    QString extraText;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
