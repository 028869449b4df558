#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// The byte encodings a settings file can be in. A file that opens with a UTF-16 byte order
// mark (FF FE or FE FF, as Windows' Notepad saves "Unicode") is UTF-16 of that order; any
// other file that is valid UTF-8 (or new) is UTF-8; the rest is taken to be Shift-JIS,
// code page 932, as written on Windows.
enum class TextEncoding { Utf8, ShiftJis, Utf16LE, Utf16BE };

// Picks the encoding of a whole file's bytes by the rule above.
TextEncoding detectEncoding(QByteArrayView bytes);

// Whether every byte is below 0x80.
bool isAscii(QByteArrayView bytes);

// Decodes bytes of the given encoding (for UTF-16, without a byte order mark). Never
// fails: bytes that do not form a character come back as U+FFFD.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// Encodes text in the given encoding (for UTF-16, without a byte order mark). Returns
// nothing when a character has no representation in it (an emoji in Shift-JIS, a lone
// surrogate anywhere).
std::optional<QByteArray> encodeText(QStringView text, TextEncoding encoding);

// UTF-16 units as bytes of that order (Utf16LE or Utf16BE), each unit as it is: unlike
// encodeText, this keeps the lone surrogates a UTF-16 file may hold.
QByteArray utf16Bytes(QStringView units, TextEncoding encoding);

// The first character of `text` that does not come back as itself from the encoding
// (that it cannot hold, or holds as another character: U+301C "〜" is stored in Shift-JIS
// as the bytes of U+FF5E "～"), or an empty text when every one does.
QString firstUnrepresentable(QStringView text, TextEncoding encoding);

// How many bytes the Japanese code page (932) takes to hold `text`, a character it cannot
// hold counted at its UTF-8 length. This is how a read's limit is counted, whatever the
// file's encoding, so that Japanese texts have the same room in every file.
qsizetype codePageLength(QStringView text);

// The length, in UTF-16 units, of the longest prefix of `text` whose codePageLength is at
// most `maxBytes` and that does not end inside a surrogate pair.
qsizetype codePagePrefix(QStringView text, qsizetype maxBytes);

} // namespace platform
