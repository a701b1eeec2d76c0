// The undo history file of VxUndoStack: one QDataStream file per application
// that carries the steps, the index and the baseline from one run to the next.

#include "configurator_core/undo/vxundostack.h"

#include "app_framework/utilities/fileutilities.h"
#include "app_framework/utilities/vxflagguard.h"
#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/undo/vxundocommand.h"
#include "configurator_core/values/vxapplicationbasename.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace nimbar {
namespace config_toolkit {

namespace {

const QString& beginMarker()
{
    static const QString marker = QStringLiteral("UndoStorageBegin");
    return marker;
}

const QString& endMarker()
{
    static const QString marker = QStringLiteral("UndoStorageEnd");
    return marker;
}

constexpr qint32 storageVersion = 1;

} // namespace

bool VxUndoStack::saveStorage()
{
    if (!m_persistent)
        return true;

    const QString path = storageFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (!writeStorage(out) || out.status() != QDataStream::Ok) {
        qCWarning(lcLocal).noquote() << QStringLiteral("Failed to write the undo history %1").arg(path);
        return false;
    }
    // Written aside and renamed into place, so that a crash or a failed write
    // never leaves a broken file that would cost the whole history at the next start.
    const VxError written = replaceFileContents(path, bytes);
    if (written.isFailure()) {
        qCWarning(lcLocal).noquote() << QStringLiteral("Failed to write the undo history %1").arg(written.message());
        return false;
    }
    return true;
}

bool VxUndoStack::loadStorage()
{
    // Also on failure, so that the next save writes a valid file.
    m_persistent = true;
    clearHistory();

    QFile file(storageFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;

    bool read = false;
    QDataStream::Status status = QDataStream::Ok;
    {
        VxFlagGuard restoring(&m_restoring, true);
        QDataStream in(&file);
        read = readStorage(in);
        status = in.status();
    }
    file.close();

    if (!read || status != QDataStream::Ok) {
        clearHistory();
        return false;
    }
    return true;
}

bool VxUndoStack::writeStorage(QDataStream& out)
{
    out << beginMarker() << storageIdentifier() << storageType() << storageVersion << QDateTime::currentDateTime()
        << qint32(count()) << qint32(index()) << m_baselineBytes << qint32(m_baselineNoticeType.order());
    for (int i = 0; i < count(); ++i) {
        command(i)->write(out);
        if (out.status() != QDataStream::Ok)
            return false;
    }
    out << endMarker();
    return true;
}

bool VxUndoStack::readStorage(QDataStream& in)
{
    QString marker;
    in >> marker;
    if (in.status() != QDataStream::Ok || marker != beginMarker())
        return false;

    QString identifier;
    QString type;
    in >> identifier >> type;
    if (in.status() != QDataStream::Ok || type != storageType())
        return false;

    qint32 version = 0;
    QDateTime time;
    qint32 stepCount = 0;
    qint32 storedIndex = 0;
    qint32 baselineKind = -1;
    in >> version >> time >> stepCount >> storedIndex >> m_baselineBytes >> baselineKind;
    // Snapshots are not stored; the one taken when the history was cleared
    // belongs to another state.
    m_baselineSnapshot.reset();
    if (in.status() != QDataStream::Ok || storedIndex < 0 || storedIndex > stepCount)
        return false;
    m_baselineNoticeType = VxNoticeType::fromKind(baselineKind);

    for (qint32 i = 0; i < stepCount; ++i) {
        auto* step = new VxUndoCommand(this);
        if (!step->read(in)) {
            delete step;
            return false;
        }
        push(step);
        // The undo limit drops a step beyond the 100th, which makes the file invalid.
        if (count() != i + 1)
            return false;
    }

    in >> marker;
    if (in.status() != QDataStream::Ok || marker != endMarker())
        return false;

    // The pushes only refreshed the menus; the configuration changes once, here.
    m_restoring = false;
    if (storedIndex == stepCount)
        onIndexChanged(storedIndex);
    else
        setIndex(storedIndex);

    qCDebug(lcLocal).noquote() << QStringLiteral("UndoStack loaded. DateTime:") + time.toString(Qt::TextDate)
            + QStringLiteral(" ConfiguratorIdentifier:") + identifier + QStringLiteral(" Type:") + type
            + QStringLiteral(" Version:") + QString::number(version) + QStringLiteral(" count:")
            + QString::number(stepCount) + QStringLiteral(" index:") + QString::number(storedIndex);
    return true;
}

QString VxUndoStack::storageIdentifier()
{
    return applicationBaseName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

const QString& VxUndoStack::storageType()
{
    static const QString type = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLower();
    return type;
}

const QString& VxUndoStack::storageFilePath()
{
    static const QString path = [] {
        const QString built = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/')
            + storageType() + QStringLiteral("_stack.txt");
        qCInfo(lcLocal).noquote() << QStringLiteral("stackFilePath=") + built;
        return built;
    }();
    return path;
}

} // namespace config_toolkit
} // namespace nimbar
