#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace test {

// The path of the recording viewer (tests/recording_viewer.cpp), a stand-in for the viewer
// that writes down how it was started.
QString recordingViewer();

// What a recording viewer wrote down about itself.
struct ViewerRecord
{
    bool valid = false;          // the record was there and complete
    QList<QByteArray> arguments; // argv[1] onwards, exactly
    QByteArray programName;      // argv[0]
    QByteArray folder;           // its current directory
    QByteArray locale;           // its LC_ALL, empty when unset
    QByteArray localeFolder;     // its LOCPATH, empty when unset
    qint64 pid = 0;
    qint64 parentPid = 0;
    qint64 session = 0;
    QList<int> descriptors; // the descriptors open when it started
};

// Reads the record at `path`; an absent or broken record gives valid == false.
ViewerRecord readViewerRecord(const QString& path);

// Whether no viewer writes the record `record`: asked once a recording viewer started now
// (from a copy in `scratch`) has written its own record, by when a viewer started earlier
// would have had as long to write its.
bool noRecordAppears(const QString& record, const QString& scratch);

// Sets an environment variable, or unsets it for a null value, for the object's lifetime.
class ScopedEnvironment final
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    Q_DISABLE_COPY_MOVE(ScopedEnvironment)

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// The processes whose parent is this process, each as "pid state" ("1234 Z" for a zombie).
QStringList childProcesses();

} // namespace test
