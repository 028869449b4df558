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
    while (value.size() + 3 <= length)
        value += QString(QChar(0x3042 + int(random() % 80))).toUtf8();
    while (value.size() < length)
        value += 'x';
    return value;
}

} // namespace

QByteArray fullCatalogue()
{
    std::mt19937 random(2021);
    QByteArray file = "[DOLVU]\nPATH=" + filler(random, "/opt/dolvu/") + "\n";
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        file += "[SEC" + QByteArray::number(section) + "]\nSECNAME=" + filler(random, "") + "\n";
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            file += QByteArray::number(entry) + "a=" + filler(random, "") + "\n";
            file += QByteArray::number(entry) + "b=" + filler(random, "/data/") + "\n";
        }
    }
    return file;
}
