#pragma once

#include "platform/text_codec.h"
#include "platform/write_status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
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

    // Reads bytes of a file at an offset, as pread does: how many (0 at its end), or -1.
    using ReadAt = std::function<qsizetype(qsizetype offset, char* into, qsizetype room)>;
    // Parses the file that `read` gives piece by piece, keeping only what reads of its values
    // need: bytes() stays empty and withValue is not to be called. A load so never holds the
    // whole of a large file, nor touches as much new memory. `sizeHint`, the file's size as
    // far as known, sizes the tables at once. Nothing when a read fails.
    static std::optional<ProfileDocument> forReading(const ReadAt& read, qsizetype sizeHint = 0);

    // Parses a whole file to be edited with withValues: the values are checked but not
    // decoded, so that value() gives every one as empty text.
    static ProfileDocument forWriting(QByteArray bytes);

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
    // A folded name in m_names, and what it names: a section (owner -1) or a key of the
    // section at index `owner` of m_sections. 32 bits are room enough for a settings file
    // (at most 16 MiB) and keep a catalogue's 2000 keys small.
    struct Name
    {
        qint32 start = 0;
        qint32 size = 0;
        qint32 owner = -1;
        quint32 hash = 0;
    };
    struct Key
    {
        Name name;
        qsizetype valueStart = -1; // the value in the file, without the blanks around it
        qsizetype valueEnd = -1;
        QString text; // the value as a read gives it whole
    };
    struct Section
    {
        Name name;
        qsizetype insertAt = -1;           // just after the section's last key line (or its header line)
        bool insertAfterLineBreak = false; // false when that line is the file's unterminated last line
    };
    // A change of the file: the units [start, end) replaced by `text`.
    struct Splice
    {
        qsizetype start;
        qsizetype end;
        QString text;
    };

    // Where a parse of the file stands, between the pieces of it that forReading reads.
    struct Pass
    {
        qsizetype base = 0;     // the file offset of the units parsed
        bool last = true;       // whether the units end at the file's end
        qsizetype current = -1; // the section the next key lines are of, or -1
        bool valid = true;      // cleared at the first byte that is not of the encoding
    };
    // How much forReading reads at once; a longer line grows its buffer.
    static constexpr qsizetype readPieceSize = 64 * 1024;

    static std::optional<ProfileDocument> readWhole(const ReadAt& read, QByteArray start, bool atEnd);
    void parseWhole();
    void startOver(TextEncoding encoding);
    template <typename Unit>
    qsizetype parse(const Unit* data, qsizetype begin, qsizetype size, Pass& pass);
    template <typename Unit>
    QString decode(const Unit* data, qsizetype start, qsizetype end, bool& valid) const;
    template <typename Unit>
    Name appendName(const Unit* data, qsizetype start, qsizetype end, qsizetype owner, bool& valid);
    QStringView nameText(const Name& name) const { return QStringView(m_names).sliced(name.start, name.size); }
    bool isNew(const Name& name);
    const Name& nameOf(qint32 slot) const;
    qint32 find(const Name& name, QStringView folded) const;
    void addSlot(qint32 slot);
    const Section* findSection(QStringView section) const;
    const Key* findKey(const Section& section, QStringView key) const;
    std::optional<QList<Splice>> edits(const QList<ProfileValue>& values) const;
    std::optional<QByteArray> applied(const QList<Splice>& splices, TextEncoding encoding, WriteStatus* failure) const;
    WriteStatus readsBack(const ProfileValue& value, TextEncoding encoding) const;
    static ProfileDocument parsedAs(QByteArray bytes, TextEncoding encoding);

    QByteArray m_bytes;
    bool m_whole = true; // false when forReading kept no bytes
    bool m_texts = true; // false when forWriting decoded no values
    TextEncoding m_encoding = TextEncoding::Utf8;
    QString m_text;            // a UTF-16 file's units after its mark, in this machine's order
    bool m_oddByte = false;    // a UTF-16 file's last byte, which is half a unit
    qsizetype m_textStart = 0; // where the lines start: after a byte order mark
    QString m_lineBreak;
    // The sections and keys in the order of the file, found by their folded names through
    // one open-addressing table: a slot holds 0 (empty), -(section index + 1) or key index + 1.
    QString m_names;
    QList<Section> m_sections;
    QList<Key> m_keys;
    QList<qint32> m_slots;
};

} // namespace platform
