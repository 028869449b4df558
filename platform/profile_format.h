#pragma once

#include "platform/text_codec.h"
#include "platform/write_status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// The buffer a program reads one value into, its terminating zero included: a read gives
// back at most valueBufferSize - 1 bytes, counted as codePageLength counts them. A write
// that such a read would not give back whole is refused.
inline constexpr qsizetype valueBufferSize = 256;

// One value of a settings file: `value` under `key` in `section`.
struct ProfileValue
{
    QString section;
    QString key;
    QString value;
};

// The blanks of the format: space, tab, and ^Z, which DOS editors leave at a file's end.
inline bool isBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == 0x1A;
}

// The text of one profile (INI) file, parsed, with nothing read from or written to disk.
//
// Format: a line whose first non-blank character is "[" and that holds a "]" opens a
// section named by the text between the "[" and the last "]"; a line with an "=" below it
// is a key (the text before the first "=") with its value (the rest of the line). Names
// and values do not include the blanks around them, and a value loses one pair of equal
// quotes (" or ') around it; section and key names compare without regard to letter
// case. Lines that are neither, lines starting with ";", and keys above the first section
// are kept but carry no value. Of repeated sections or keys the first one counts. Lines
// end in CR LF, LF or CR. The file is in one of the encodings of TextEncoding, after a
// byte order mark or not.
class ProfileDocument final
{
public:
    // Parses a whole file. Any bytes are accepted; an empty array is an empty file.
    explicit ProfileDocument(QByteArray bytes = {});

    // Parses a whole file in which withValues is to set `values` and nothing else: only the
    // keys of their sections are taken, the others' lines passed over, so that an edit of a
    // large file costs little more than the copy it makes. value() finds no key of the
    // other sections.
    static ProfileDocument forEditing(QByteArray bytes, const QList<ProfileValue>& values);

    const QByteArray& bytes() const { return m_bytes; }
    TextEncoding encoding() const { return m_encoding; }

    // The value of a key, cut to at most `maxBytes` bytes counted by codePageLength without
    // splitting a character (and, like a zero-terminated buffer, at a NUL). Nothing when
    // the section or the key is absent; an empty value is an empty text.
    std::optional<QString> value(QStringView section, QStringView key, qsizetype maxBytes) const;

    // The file's bytes with each key set to its value, all in one edit, in the file's
    // encoding: a value replaced in its line (the blanks around the old one kept), or the key
    // added at the end of its section, or the section added at the end of the file. Every
    // other byte stays as it was; added lines end as the file's lines do. A value that
    // starts or ends with a blank, or starts and ends with the same quote, is stored inside
    // one more pair of ", so that it reads back as it is. A key given twice is written as
    // first given, with the last value. A file that is ASCII with CR LF line ends was made on Windows, which
    // reads it as Shift-JIS: text goes into it as Shift-JIS where that holds it and the
    // file stays Shift-JIS, else as UTF-8.
    // Nothing, with the cause in *failure when given, when one of the texts cannot be stored
    // so that a read through valueBufferSize gives it back exactly and no other key changes:
    // a CR, LF or NUL anywhere (LineBreak); an empty name, a "]" in the section name, an
    // "=" in the key name or a key name that starts a section or comment line
    // (InvalidName); a value too long for that read (TooLong, with its length); a
    // character that the file's encoding cannot hold or holds as another one, or a U+FFFD,
    // which stands for bytes that were no text (a file name that is not UTF-8)
    // (Unrepresentable, with the character); bytes that would make the rest of a
    // Shift-JIS file pass for UTF-8 and so be read as other text (EncodingLost).
    std::optional<QByteArray> withValues(const QList<ProfileValue>& values, WriteStatus* failure = nullptr) const;
    // withValues for one value.
    std::optional<QByteArray> withValue(QStringView section, QStringView key, QStringView value,
                                        WriteStatus* failure = nullptr) const;

private:
    struct Key
    {
        qsizetype valueStart = -1; // the value in the file, without the blanks around it
        qsizetype valueEnd = -1;
        qsizetype readStart = -1; // the value as a read gives it whole
        qsizetype readEnd = -1;
    };
    struct Section
    {
        qsizetype insertAt = -1;           // just after the section's last key line (or its header line)
        bool insertAfterLineBreak = false; // false when that line is the file's unterminated last line
        QHash<QString, Key> keys;          // by folded name
    };
    // A change of the file: the units [start, end) replaced by `text`.
    struct Splice
    {
        qsizetype start;
        qsizetype end;
        QString text;
    };

    template <typename Unit>
    void parse(const Unit* data, qsizetype begin, qsizetype size);
    template <typename Unit>
    QString decode(const Unit* data, qsizetype start, qsizetype end) const;
    template <typename Unit>
    QString foldedName(const Unit* data, qsizetype start, qsizetype end) const;
    const Section* findSection(QStringView section) const;
    QString textOf(const Key& key) const;
    std::optional<QList<Splice>> edits(const QList<ProfileValue>& values) const;
    std::optional<QByteArray> applied(const QList<Splice>& splices, TextEncoding encoding, WriteStatus* failure) const;
    WriteStatus readsBack(const ProfileValue& value, TextEncoding encoding) const;
    static ProfileDocument parsedAs(QByteArray bytes, TextEncoding encoding);
    void parseAll();

    QByteArray m_bytes;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QString m_text;            // a UTF-16 file's units after its mark, in this machine's order
    bool m_oddByte = false;    // a UTF-16 file's last byte, which is half a unit
    qsizetype m_textStart = 0; // where the lines start: after a byte order mark
    QString m_lineBreak;
    QHash<QString, Section> m_sections; // by folded name
    QList<QString> m_keptSections;      // folded; when not empty, the only sections whose keys are taken
};

} // namespace platform
