#pragma once

// The fake Keltrove program (fakes/keltrove.cpp) as the driver and window
// tests use it: the environment that makes the configurator start it, its
// switches, and the record of its runs.
//
//   vxtest::FakeKeltroveProgram fake(dir.filePath("record.jsonl"));
//   vxtest::FakeKeltroveProgram::set("EXIT_PROVISION_DEVICE", "2");
//   ... run a command ...
//   QCOMPARE(fake.arguments(fake.records().last()), QStringList({...}));
//
// Needs SENTREL_FAKE_KELTROVE, the path of the built fake, which
// sentrel_app_test defines.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vxtest {

class FakeKeltroveProgram
{
public:
    // Points KELTROVE at the fake and has it append one JSON line per run to
    // recordFile.
    explicit FakeKeltroveProgram(const QString& recordFile)
        : m_recordFile(recordFile)
    {
        qputenv("KELTROVE", path().toLocal8Bit());
        qputenv("FAKE_KELTROVE_RECORD", recordFile.toLocal8Bit());
    }
    // Unsets KELTROVE and every FAKE_KELTROVE_ switch, also those set
    // directly, so that nothing reaches the next test.
    ~FakeKeltroveProgram()
    {
        const QStringList names = QProcessEnvironment::systemEnvironment().keys();
        for (const QString& name : names) {
            if (name.startsWith(QLatin1String("FAKE_KELTROVE_")))
                qunsetenv(name.toLocal8Bit().constData());
        }
        qunsetenv("KELTROVE");
    }

    FakeKeltroveProgram(const FakeKeltroveProgram&) = delete;
    FakeKeltroveProgram& operator=(const FakeKeltroveProgram&) = delete;

    static QString path() { return QStringLiteral(SENTREL_FAKE_KELTROVE); }

    // Sets the switch FAKE_KELTROVE_<name> (see the list in fakes/keltrove.cpp).
    static void set(const char* name, const QByteArray& value)
    {
        qputenv(QByteArray("FAKE_KELTROVE_").append(name).constData(), value);
    }

    const QString& recordFile() const { return m_recordFile; }

    // The runs so far, oldest first: "argv" (the program first), "cwd", "pid"
    // and, with the CHILD switch, "child".
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> list;
        QFile file(m_recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }

    // The run's arguments after the program.
    static QStringList arguments(const QJsonObject& run)
    {
        QStringList list;
        const QJsonArray argv = run.value(QStringLiteral("argv")).toArray();
        for (int i = 1; i < argv.size(); ++i)
            list << argv.at(i).toString();
        return list;
    }

    // A process id of the run: "pid" or "child".
    static qint64 processId(const QJsonObject& run, const QString& key = QStringLiteral("pid"))
    {
        return static_cast<qint64>(run.value(key).toDouble());
    }

private:
    QString m_recordFile;
};

// Whether a process with that id still runs (a zombie has ended).
inline bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// The most memory this process has held so far (VmHWM), in KiB; 0 when unknown.
inline qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The running processes (zombies left out) of the process group.
inline QList<qint64> processGroupMembers(qint64 group)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: state, parent id, group id.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            members << pid;
    }
    return members;
}

} // namespace vxtest
