#pragma once

#include "platform/text_codec.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// The text of one profile (INI) file, parsed, with nothing read from or written to disk.
//
// Format: a line whose first non-blank character is "[" and that holds a "]" opens a
// section named by the text between the "[" and the last "]"; a line with an "=" below it
// is a key (the text before the first "=") with its value (the rest of the line). Names
// and values do not include the blanks and tabs around them; section and key names
// compare without regard to letter case; quotes mean nothing. Lines that are neither,
// lines starting with ";", and keys above the first section are kept but carry no value.
// Of repeated sections or keys the first one counts. Lines end in CR LF, LF or CR.
class ProfileDocument final
{
public:
    // Parses a whole file. Any bytes are accepted; an empty array is an empty file.
    explicit ProfileDocument(QByteArray bytes = {});

    const QByteArray& bytes() const { return m_bytes; }
    TextEncoding encoding() const { return m_encoding; }

    // The value of a key, cut to at most `maxBytes` bytes of the file's own encoding
    // without splitting a character (and, like a zero-terminated buffer, at a NUL byte).
    // Nothing when the section or the key is absent; an empty value is an empty text.
    std::optional<QString> value(QStringView section, QStringView key, qsizetype maxBytes) const;

    // The file's bytes with the key set to the value: the value replaced in its line, or
    // the key added at the end of its section, or the section added at the end of the
    // file. Every other byte stays as it was; added lines end as the file's lines do. A
    // replaced value keeps the blanks around the old one, unless the new value has blanks
    // of its own at either end, which then take their place: writing a value again
    // changes nothing.
    // Nothing when the text cannot be stored so that it reads back as written and changes
    // no other key: a CR, LF or NUL anywhere, a "]" in the section name, an "=" in the
    // key name, an empty name, a character the file's encoding cannot represent, bytes
    // that would make a Shift-JIS file pass for UTF-8 (and so be read as another text),
    // or a U+FFFD anywhere, which stands for bytes that could not be read as text (a file
    // name that is not UTF-8) and so for something other than the text meant.
    std::optional<QByteArray> withValue(QStringView section, QStringView key, QStringView value) const;

private:
    struct Key
    {
        qsizetype valueStart; // the value, without the blanks around it
        qsizetype valueEnd;
        qsizetype lineValueStart; // everything after the "=" up to the line break
        qsizetype lineValueEnd;
    };
    struct Section
    {
        qsizetype insertAt;        // just after the section's last key line (or its header line)
        bool insertAfterLineBreak; // false when that line is the file's unterminated last line
        QHash<QString, Key> keys;
    };

    void parse();
    std::optional<QByteArray> edited(QStringView section, QStringView key, QStringView value) const;
    QString decode(QByteArrayView bytes) const;
    QString nameAt(qsizetype start, qsizetype end) const;
    const Section* findSection(QStringView section) const;

    QByteArray m_bytes;
    TextEncoding m_encoding;
    QByteArray m_lineBreak;
    QHash<QString, Section> m_sections;
};

} // namespace platform
