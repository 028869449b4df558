// What tests/settings_writer.cpp writes, shared with the tests that check its work.
#pragma once

#include <QByteArray>
#include <QString>

namespace test {

// The endless writer: write number w (0, 1, 2, ...) sets key loopKey(w % keys) of the
// section to loopValue(w % keys, w / keys + 1), the key's round. Every value names its key
// and round and has a length of its own, so that a value cut short, grown or taken from
// another write does not pass for a whole one.
inline QString loopKey(int key)
{
    return QStringLiteral("k") + QString::number(key);
}

inline QString loopValue(int key, int round)
{
    const int padding = (round * 37 + key * 11) % 240; // short enough to read back whole
    return QStringLiteral("k%1r%2:").arg(key).arg(round) + QString(padding, QChar(u'a' + round % 26))
         + QStringLiteral(":end");
}

// The round that key `key` is in after `writes` writes over `keys` keys.
inline int loopRound(qint64 writes, int key, int keys)
{
    return int(writes / keys) + (key < writes % keys ? 1 : 0);
}

// The value that the parallel writer with `prefix` writes to its key number `index`.
inline QString parallelValue(const QString& prefix, int index)
{
    return QStringLiteral("value of %1%2:").arg(prefix).arg(index) + QString(index % 40, QChar(u'#'));
}

} // namespace test
