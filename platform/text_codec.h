#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// The byte encodings a settings file can be in. A file that is valid UTF-8 (or new) is
// UTF-8; any other file is taken to be Shift-JIS, code page 932, as written on Windows.
enum class TextEncoding { Utf8, ShiftJis };

// Picks the encoding of a whole file's bytes by the rule above.
TextEncoding detectEncoding(QByteArrayView bytes);

// Decodes bytes of the given encoding. Never fails: bytes that do not form a character
// come back as U+FFFD, one per byte.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// Decodes bytes that are known to be valid UTF-8 (a slice, at character boundaries, of
// bytes for which detectEncoding said Utf8). Faster than decodeText; for other bytes the
// result is unspecified, though memory stays safe.
QString decodeValidUtf8(QByteArrayView bytes);

// Encodes text in the given encoding. Returns nothing when a character has no
// representation in it (an emoji in Shift-JIS, a lone surrogate anywhere).
std::optional<QByteArray> encodeText(QStringView text, TextEncoding encoding);

// The length of the longest prefix of `bytes` that is at most `maxBytes` long and does
// not end inside a multi-byte character of the encoding.
qsizetype wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxBytes, TextEncoding encoding);

} // namespace platform
