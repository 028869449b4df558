#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace test {

// What a DOS or 16-bit Windows recording viewer (tests/viewers/recorder.inc) wrote down.
struct DosRecord
{
    QByteArray tail;   // its command tail, PSP:81h for the length at PSP:80h
    QByteArray folder; // its current drive and folder, "C:\DOLVU"
    bool opened = false;
};

// The record at `path`, or nothing when it is missing or not whole.
std::optional<DosRecord> readDosRecord(const QString& path);

} // namespace test
