// libFuzzer target for the settings file's parser and writer, platform::ProfileDocument.
//
// An input is a settings file and one write to make in it:
//   byte 0          how the names are chosen: bit 0 takes the section, bit 1 the key from
//                   the names the file holds (the byte after the names picks which), else
//                   they are the bytes given; bit 2 takes the value as UTF-16 code units
//                   (lone surrogates included) instead of UTF-8
//   1 + n bytes     the section: its length n, then its bytes
//   1 + n bytes     the key, the same way
//   2 + n bytes     the value: its length n (little-endian), then its bytes
//   1 byte          which of the file's names to take, where byte 0 says so
//   the rest        the file
//
// Properties checked, each failure an abort:
// - parsing, reading and writing never crash, read out of bounds or hang;
// - the file is taken for the encoding its bytes say (a UTF-16 mark, valid UTF-8 or not);
// - a refused write is one the format cannot hold (a line break, NUL or U+FFFD, a "]" in the
//   section, an "=" in the key or a key that starts a section or comment line, an empty
//   name, a character the file's encoding lacks or holds as another, a value longer than a
//   read gives back, a value that could make a Shift-JIS file pass for UTF-8);
// - after a write, a read gives back exactly the text written, at the read's size and
//   whole; every other key reads as before, every line the write did not touch is
//   unchanged, and writing the same value again changes nothing.
#include "platform/profile_format.h"
#include "platform/text_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

using platform::ProfileDocument;
using platform::ProfileValue;
using platform::TextEncoding;

namespace {

constexpr qsizetype readSize = platform::valueBufferSize - 1; // what ReadSetting asks for
constexpr qsizetype wholeSize = 1 << 30;                      // more than any value

void check(bool condition, const char* property)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

struct Input
{
    explicit Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray take(size_t count)
    {
        count = std::min(count, m_size - m_at);
        QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), qsizetype(count));
        m_at += count;
        return bytes;
    }
    QByteArray rest() { return take(m_size - m_at); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

QString asUtf16(const QByteArray& bytes)
{
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// The file as units, one per byte or, in a UTF-16 file, one per unit after the mark, so
// that lines can be told apart in any encoding.
QString unitsOf(const QByteArray& bytes, TextEncoding encoding)
{
    if (!isUtf16(encoding))
        return QString::fromLatin1(bytes);
    QString units;
    for (qsizetype at = 2; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units +=
            QChar(encoding == TextEncoding::Utf16LE ? char16_t(first | second << 8) : char16_t(second | first << 8));
    }
    return units;
}

// The text of some units of the file.
QString textOf(const QString& units, TextEncoding encoding)
{
    return isUtf16(encoding) ? units : platform::decodeText(units.toLatin1(), encoding);
}

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && platform::isBlank(text[start].unicode()))
        ++start;
    while (end > start && platform::isBlank(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

// One line of a file: its units and the line break that ends it (CR LF, LF, CR or none).
struct Line
{
    QString text;
    QString end;
    qsizetype start; // where the text starts in the units
    bool operator==(const Line& other) const { return text == other.text && end == other.end; }
};

// The lines of a file's units, after the byte order mark that may open it.
QList<Line> linesOf(const QString& units)
{
    QList<Line> lines;
    qsizetype start = units.startsWith(QLatin1String("\xEF\xBB\xBF")) ? 3 : 0;
    while (start < units.size()) {
        qsizetype end = start;
        while (end < units.size() && units[end] != u'\n' && units[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (next < units.size())
            next += units[next] == u'\r' && next + 1 < units.size() && units[next + 1] == u'\n' ? 2 : 1;
        lines.append({units.mid(start, end - start), units.mid(end, next - end), start});
        start = next;
    }
    return lines;
}

// The section and key names the file seems to hold, as texts: an independent, rough scan
// that is good enough to find names to read and write.
struct Names
{
    QList<QString> sections;
    QList<std::pair<QString, QString>> keys; // (section, key)
};

Names namesIn(const QByteArray& bytes, TextEncoding encoding)
{
    Names names;
    QString section;
    for (const Line& line : linesOf(unitsOf(bytes, encoding))) {
        const QString text = trimmedBlanks(line.text);
        if (text.startsWith(u'[') && text.lastIndexOf(u']') > 0) {
            section = textOf(text.mid(1, text.lastIndexOf(u']') - 1), encoding);
            names.sections.append(section);
        } else if (text.indexOf(u'=') > 0) {
            names.keys.append({section, textOf(text.left(text.indexOf(u'=')), encoding)});
        }
        if (names.keys.size() >= 64)
            break;
    }
    return names;
}

// A line break or NUL, which would end the line or the value, or U+FFFD, which stands for
// bytes that were no text.
bool holdsUnstorable(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(u'\0')
        || text.contains(QChar::ReplacementCharacter);
}

// Whether a write into a Shift-JIS file could make the whole file pass for UTF-8: only a
// write that replaces the value holding the file's last bytes that are not UTF-8 with
// bytes that are. (A new key or section leaves every old byte in place, and each part a
// write puts in goes between ASCII bytes.)
bool couldPassForUtf8(const QByteArray& file, const QString& value)
{
    if (platform::detectEncoding(*platform::encodeText(value, TextEncoding::ShiftJis)) != TextEncoding::Utf8)
        return false;
    for (const Line& line : linesOf(QString::fromLatin1(file))) {
        const qsizetype equals = line.text.indexOf(u'=');
        if (equals >= 0) {
            QByteArray rest = file;
            rest.remove(line.start + equals + 1, line.text.size() - equals - 1);
            if (platform::detectEncoding(rest) == TextEncoding::Utf8)
                return true;
        }
    }
    return false;
}

// Whether every character comes back from the encoding as itself.
bool roundTrips(const QString& text, TextEncoding encoding)
{
    const std::optional<QByteArray> bytes = platform::encodeText(text, encoding);
    return bytes && platform::decodeText(*bytes, encoding) == text;
}

// How many bytes a read counts for a text: a character's length in code page 932, or in
// UTF-8 where that code page has none.
qsizetype readLength(const QString& text)
{
    qsizetype length = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            length += 4;
            ++index;
        } else if (unit < 0x80 || (unit >= 0xFF61 && unit <= 0xFF9F)) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else {
            const QChar character(unit);
            length += platform::encodeText(QStringView(&character, 1), TextEncoding::ShiftJis) ? 2 : 3;
        }
    }
    return length;
}

// True when the format cannot hold the write, so that refusing it is right.
bool mayRefuse(const QByteArray& file, const QString& section, const QString& key, const QString& value,
               TextEncoding encoding)
{
    const QString sectionName = trimmedBlanks(section);
    const QString keyName = trimmedBlanks(key);
    if (holdsUnstorable(section) || holdsUnstorable(key) || holdsUnstorable(value) || sectionName.isEmpty()
        || keyName.isEmpty() || sectionName.contains(u']') || keyName.contains(u'=') || keyName.startsWith(u'[')
        || keyName.startsWith(u';') || !roundTrips(sectionName, encoding) || !roundTrips(keyName, encoding)
        || !roundTrips(value, encoding) || readLength(value) > readSize)
        return true;
    return encoding == TextEncoding::ShiftJis && couldPassForUtf8(file, value);
}

bool sameName(const QString& a, const QString& b)
{
    return trimmedBlanks(a).toCaseFolded() == trimmedBlanks(b).toCaseFolded();
}

// An ASCII file whose first line ends in CR LF: one made on Windows, which takes Japanese as
// Shift-JIS.
bool madeOnWindows(const QByteArray& file)
{
    const qsizetype lineEnd = file.indexOf('\r');
    return platform::isAscii(file) && lineEnd >= 0 && file.indexOf('\n') == lineEnd + 1;
}

// Several values written at once: each reads back as the last value given for its key, every
// other key keeps its value, and they are written where writing them one by one works and
// keeps the file's encoding.
void checkSeveralValues(const ProfileDocument& before, const Names& names, const QList<ProfileValue>& values)
{
    const std::optional<QByteArray> together = before.withValues(values);
    check(ProfileDocument::forEditing(before.bytes(), values).withValues(values) == together,
          "a document for the edit makes what a whole one makes");
    std::optional<QByteArray> oneByOne = before.bytes();
    bool sameEncoding = true;
    for (const ProfileValue& entry : values) {
        if (!oneByOne)
            break;
        const ProfileDocument document(*oneByOne);
        sameEncoding = sameEncoding && document.encoding() == before.encoding();
        oneByOne = document.withValue(entry.section, entry.key, entry.value);
    }
    // The bytes may differ: lines added at once end as the file's do, where one by one the
    // first may have had to end in CR LF not to join a LF line after it.
    if (oneByOne && sameEncoding && !madeOnWindows(before.bytes()))
        check(together.has_value(), "several values that can be written one by one can be written at once");
    if (!together)
        return;
    const ProfileDocument after(*together);
    for (const ProfileValue& entry : values) {
        const auto last = std::find_if(values.rbegin(), values.rend(), [&](const ProfileValue& other) {
            return sameName(other.section, entry.section) && sameName(other.key, entry.key);
        });
        check(after.value(entry.section, entry.key, wholeSize) == last->value, "each of several values reads back");
    }
    for (const std::pair<QString, QString>& name : names.keys) {
        const bool written = std::any_of(values.begin(), values.end(), [&](const ProfileValue& entry) {
            return sameName(entry.section, name.first) && sameName(entry.key, name.second);
        });
        if (!written)
            check(after.value(name.first, name.second, wholeSize) == before.value(name.first, name.second, wholeSize),
                  "several values at once leave every other key's value");
    }
}

// Every line of `before` is in `after` unchanged but for at most one: the line whose value
// was replaced, or the last line of the file, which may gain a line break for the lines
// added after it.
void checkUntouchedLines(const QByteArray& before, const QByteArray& after, TextEncoding encoding, bool replaced)
{
    const QList<Line> old = linesOf(unitsOf(before, encoding));
    const QList<Line> now = linesOf(unitsOf(after, encoding));
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix
           && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const qsizetype touched = old.size() - prefix - suffix;
    check(touched <= 1, "a write changes one line at most");
    if (replaced) {
        check(now.size() == old.size(), "replacing a value adds no line");
        return;
    }
    check(now.size() > old.size() && now.size() <= old.size() + 4, "adding a key adds its lines only");
    if (touched == 1) {
        const Line& changed = old[prefix];
        check(prefix == old.size() - 1 && changed.end.isEmpty() && now[prefix].text == changed.text,
              "only an unterminated last line may change, by gaining its line break");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    const uint8_t how = input.byte();
    const QByteArray sectionBytes = input.take(input.byte());
    const QByteArray keyBytes = input.take(input.byte());
    const size_t valueSize = input.byte() | size_t(input.byte()) << 8;
    const QByteArray valueBytes = input.take(valueSize);
    const uint8_t pick = input.byte();
    const QByteArray file = input.rest();

    const ProfileDocument before(file);
    check(before.bytes() == file, "the document keeps the file's bytes");
    const TextEncoding encoding = before.encoding();
    check(encoding == platform::detectEncoding(file), "the file is taken for the encoding its bytes say");
    const Names names = namesIn(file, encoding);

    QString section = QString::fromUtf8(sectionBytes);
    QString key = QString::fromUtf8(keyBytes);
    if ((how & 1) && !names.sections.isEmpty())
        section = names.sections[pick % names.sections.size()];
    if ((how & 2) && !names.keys.isEmpty()) {
        const auto& [keySection, keyName] = names.keys[pick % names.keys.size()];
        key = keyName;
        if (how & 1)
            section = keySection;
    }
    const QString value = (how & 4) ? asUtf16(valueBytes) : QString::fromUtf8(valueBytes);

    // Reads of every name found, at several sizes.
    for (const auto& [keySection, keyName] : names.keys) {
        const std::optional<QString> whole = before.value(keySection, keyName, wholeSize);
        const std::optional<QString> cut = before.value(keySection, keyName, readSize);
        check(whole.has_value() == cut.has_value(), "a cut read finds what a whole read finds");
        check(readLength(cut.value_or(QString())) <= readSize, "a cut read gives no more bytes than asked for");
        check(whole.value_or(QString()).startsWith(cut.value_or(QString())), "a cut read is the start of the value");
        check(!before.value(keySection, keyName, 0).value_or(QString()).size(), "a read of 0 bytes is empty");
    }
    const std::optional<QString> previous = before.value(section, key, wholeSize);
    if (how & 16) {
        // A SAVE's kind of write: the value, another key of its section, and a key of the file.
        QList<ProfileValue> values{{section, key, value},
                                   {section, key + QLatin1Char('x'), value.left(value.size() / 2)}};
        if (!names.keys.isEmpty())
            values.append({names.keys[(pick / 2) % names.keys.size()].first,
                           names.keys[(pick / 2) % names.keys.size()].second, value.right(value.size() / 3)});
        checkSeveralValues(before, names, values);
    }

    const std::optional<QByteArray> written = before.withValue(section, key, value);
    if (!written) {
        check(mayRefuse(file, section, key, value, encoding), "a write is refused only when the format cannot hold it");
        return 0;
    }
    check(!holdsUnstorable(section) && !holdsUnstorable(key) && !holdsUnstorable(value),
          "a line break, NUL or U+FFFD is never written");

    const ProfileDocument after(*written);
    // An encoding detected anew changes nothing when no byte of the file is above ASCII; an
    // ASCII file with CR LF line ends, made on Windows, takes Japanese as Shift-JIS.
    check(after.encoding() == encoding || platform::isAscii(*written)
              || (madeOnWindows(file) && after.encoding() == TextEncoding::ShiftJis),
          "a write keeps the file's encoding");
    check(after.value(section, key, readSize) == value, "a written value reads back as written");
    check(after.value(section, key, wholeSize) == value, "a written value reads back whole as written");
    for (const auto& [keySection, keyName] : names.keys) {
        if (sameName(keySection, section) && sameName(keyName, key))
            continue;
        check(after.value(keySection, keyName, wholeSize) == before.value(keySection, keyName, wholeSize),
              "a write leaves every other key's value");
    }
    checkUntouchedLines(file, *written, encoding, previous.has_value());
    check(after.withValue(section, key, value) == written, "writing the same value again changes nothing");
    return 0;
}
