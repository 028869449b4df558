/*
 * Support for tests that check how a viewer process is launched. A recording viewer writes its
 * arguments, folder, locale and process ids to a file, and readViewerRecord turns that file into a
 * ViewerRecord. noRecordAppears launches a copy of the same viewer as a yardstick, using
 * ScopedEnvironment to direct its output, to decide that another launch left no record.
 * childProcesses reads /proc to list the direct children of the test process.
 */
#include "viewer_record.h"

#include "test_support.h"

#include "launching/program_start.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace test {

QString recordingViewer()
{
    return QStringLiteral(RECORDING_VIEWER);
}

// Fields have the form "name length:value\n". The length prefix lets a value hold blanks, colons
// or newlines. A missing, malformed or truncated file returns early without setting valid, though
// some fields may already be filled, so check valid first.
ViewerRecord readViewerRecord(const QString& path)
{
    ViewerRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QByteArray contents = file.readAll();
    qsizetype at = 0;
    // No argument list has size -1, so a record without an argc field is never accepted.
    qsizetype expectedArguments = -1;
    QList<QByteArray> argv;
    while (at < contents.size()) {
        const qsizetype blank = contents.indexOf(' ', at);
        const qsizetype colon = contents.indexOf(':', blank);
        if (blank < 0 || colon < 0)
            return record;
        const QByteArray name = contents.mid(at, blank - at);
        bool ok = false;
        const qsizetype length = contents.mid(blank + 1, colon - blank - 1).toLongLong(&ok);
        // The newline after the value must already be there, which rejects a half-written field.
        // For "arg 3:a b\n" the colon is at 5, the newline at 9, and the next field starts at 10.
        if (!ok || colon + 1 + length >= contents.size() || contents.at(colon + 1 + length) != '\n')
            return record;
        const QByteArray value = contents.mid(colon + 1, length);
        at = colon + 1 + length + 1;
        if (name == "argc")
            expectedArguments = value.toLongLong();
        else if (name == "arg")
            argv << value;
        else if (name == "cwd")
            record.folder = value;
        else if (name == "localeFolder")
            record.localeFolder = value;
        else if (name == "locale")
            record.locale = value;
        else if (name == "pid")
            record.pid = value.toLongLong();
        else if (name == "ppid")
            record.parentPid = value.toLongLong();
        else if (name == "sid")
            record.session = value.toLongLong();
        else if (name == "fd")
            record.descriptors << value.toInt();
    }
    // argc counts the program name too, so compare before takeFirst() removes it.
    if (argv.isEmpty() || argv.size() != expectedArguments)
        return record;
    record.programName = argv.takeFirst();
    record.arguments = argv;
    record.valid = true;
    return record;
}

// Absence can't be waited for directly, so a probe started now sets the waiting time: once its
// record exists, the other one should have appeared too. False also means that the probe could not
// be copied or started, or timed out.
bool noRecordAppears(const QString& record, const QString& scratch)
{
    const QString probe = scratch + QStringLiteral("/probe");
    const QString probeRecord = scratch + QStringLiteral("/probe-record");
    if (!QFile::exists(probe) && !QFile::copy(recordingViewer(), probe))
        return false;
    // A leftover from an earlier call would end the wait at once.
    QFile::remove(probeRecord);
    const ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(probeRecord));
    if (launching::startProgram(probe, QString(), launching::showRestored) != launching::startSucceeded)
        return false;
    return QTest::qWaitFor([&] { return QFile::exists(probeRecord); }, eventWaitMs) && !QFile::exists(record);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : m_name(name), m_previous(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
{
    // A null value unsets the variable, while an empty but non-null one sets it to empty.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // The separate flag keeps a variable that was set but empty from being restored as unset.
    if (m_wasSet)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

QStringList childProcesses()
{
    QStringList children;
    const QByteArray self = QByteArray::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // not a process, or gone meanwhile
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Cutting after the last ')' leaves the state first and the parent pid second: "42 (a) b)
        // S 7" gives "S" and "7".
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Each entry reads like "42 S", so a child that has exited but was not yet reaped still
        // shows up, with state Z.
        if (fields.size() > 1 && fields.at(1) == self)
            children << entry + QLatin1Char(' ') + QString::fromLatin1(fields.at(0));
    }
    return children;
}

} // namespace test
