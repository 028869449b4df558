/*
 * Builds a settings file in memory for benchmarks: fullCatalogue() draws values from one seeded
 * generator through filler(), and Writer appends each line with the chosen line end. The catalogue
 * comes first, then padding sections if a larger file is asked for.
 */
#include "full_catalogue.h"

#include "settings/launcher_state.h"

#include <QString>

#include <random>

namespace {

// A value of 200 to 255 bytes, mostly Japanese, as long names and deep paths are.
QByteArray filler(std::mt19937& random, const QByteArray& head)
{
    const int length = std::uniform_int_distribution<int>(200, 255)(random);
    QByteArray value = head;
    // Each character added is 3 bytes in UTF-8, so the loop stops short and 'x' fills the rest:
    // for length 200 and head "/data/", 64 characters reach 198 bytes and two 'x' follow.
    while (value.size() + 3 <= length)
        value += QString(QChar(0x3042 + int(random() % 80))).toUtf8();
    while (value.size() < length)
        value += 'x';
    return value;
}

class Writer
{
public:
    explicit Writer(LineEnds ends) : m_ends(ends) {}

    void line(const QByteArray& text)
    {
        static const char* const mixed[] = {"\r\n", "\n", "\r"};
        m_file += text;
        m_file += m_ends == LineEnds::Lf ? "\n" : m_ends == LineEnds::Cr ? "\r" : mixed[m_lines++ % 3];
    }
    qsizetype size() const { return m_file.size(); }
    QByteArray file() const { return m_file; }

private:
    LineEnds m_ends;
    QByteArray m_file;
    int m_lines = 0;
};

} // namespace

QByteArray fullCatalogue(LineEnds ends, qsizetype atLeastBytes)
{
    std::mt19937 random(2021);
    Writer file(ends);
    file.line("[DOLVU]");
    file.line("PATH=" + filler(random, "/opt/dolvu/"));
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        file.line("[SEC" + QByteArray::number(section) + "]");
        file.line("SECNAME=" + filler(random, ""));
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            file.line(QByteArray::number(entry) + "a=" + filler(random, ""));
            file.line(QByteArray::number(entry) + "b=" + filler(random, "/data/"));
        }
    }
    // Does nothing once the catalogue reaches atLeastBytes, as with the default 0.
    for (int section = 1; file.size() < atLeastBytes; ++section) {
        file.line("[NOTES" + QByteArray::number(section) + "]");
        for (int entry = 1; entry <= 100 && file.size() < atLeastBytes; ++entry)
            file.line("note" + QByteArray::number(entry) + "=" + filler(random, ""));
    }
    return file.file();
}
