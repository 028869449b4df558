#include "platform/profile_format.h"

#include <bit>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

namespace platform {
namespace {

// The units of the file as text: bytes of UTF-8 or Shift-JIS files, UTF-16 units of the others.
template <typename Unit>
char16_t unitValue(Unit unit)
{
    return char16_t(std::make_unsigned_t<Unit>(unit));
}

template <typename Unit>
void trimSpan(const Unit* data, qsizetype& start, qsizetype& end)
{
    while (start < end && isBlank(unitValue(data[start])))
        ++start;
    while (end > start && isBlank(unitValue(data[end - 1])))
        --end;
}

QStringView trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    trimSpan(text.utf16(), start, end);
    return text.sliced(start, end - start);
}

// The first `unit` in [from, size), or size.
qsizetype findUnit(const char* data, qsizetype from, qsizetype size, char unit)
{
    const void* found = std::memchr(data + from, unit, size_t(size - from));
    return found != nullptr ? static_cast<const char*>(found) - data : size;
}

qsizetype findUnit(const char16_t* data, qsizetype from, qsizetype size, char16_t unit)
{
    return std::find(data + from, data + size, unit) - data;
}

// Finds where each line ends, CR or LF, in one forward pass over the file: the next CR and
// the next LF are each looked for again only once a line has passed them.
template <typename Unit>
class LineEnds
{
public:
    LineEnds(const Unit* data, qsizetype size) : m_data(data), m_size(size) {}

    qsizetype endFrom(qsizetype start)
    {
        if (m_nextLf < start)
            m_nextLf = findUnit(m_data, start, m_size, Unit('\n'));
        if (m_nextCr < start)
            m_nextCr = findUnit(m_data, start, m_size, Unit('\r'));
        return std::min(m_nextLf, m_nextCr);
    }

private:
    const Unit* m_data;
    qsizetype m_size;
    qsizetype m_nextLf = -1;
    qsizetype m_nextCr = -1;
};

template <typename Unit>
QString firstLineBreak(const Unit* data, qsizetype start, qsizetype size)
{
    LineEnds<Unit> lines(data, size);
    const qsizetype end = lines.endFrom(start);
    if (end == size || data[end] == Unit('\n'))
        return QStringLiteral("\n");
    return end + 1 < size && data[end + 1] == Unit('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

// An ASCII letter in lower case, as case folding makes it; any other unit as it is.
char16_t asciiFolded(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// A name as names are kept: without the blanks around it and case-folded. Short ASCII
// names, the program's own, are folded into a buffer on the stack rather than into a new string.
class FoldedName final
{
public:
    explicit FoldedName(QStringView name)
    {
        name = trimBlanks(name);
        if (name.size() <= qsizetype(std::size(m_buffer))) {
            bool ascii = true;
            for (qsizetype index = 0; index < name.size() && ascii; ++index) {
                const char16_t unit = name[index].unicode();
                ascii = unit < 0x80;
                m_buffer[index] = asciiFolded(unit);
            }
            if (ascii) {
                m_view = QStringView(m_buffer, name.size());
                return;
            }
        }
        m_folded = name.toString().toCaseFolded();
        m_view = m_folded;
    }
    Q_DISABLE_COPY_MOVE(FoldedName)

    QStringView view() const { return m_view; }

private:
    char16_t m_buffer[64];
    QString m_folded;
    QStringView m_view;
};

quint32 nameHash(qsizetype owner, QStringView folded)
{
    return quint32(qHash(folded, size_t(owner + 1) * 0x9E3779B97F4A7C15ULL));
}

bool isQuote(char16_t unit)
{
    return unit == u'"' || unit == u'\'';
}

// Whether a read would change the value: drop blanks at its ends or a pair of quotes.
bool needsQuotes(QStringView value)
{
    if (value.isEmpty())
        return false;
    const char16_t first = value.front().unicode();
    const char16_t last = value.back().unicode();
    return isBlank(first) || isBlank(last) || (value.size() >= 2 && first == last && isQuote(first));
}

bool holdsLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar character) { return character == u'\r' || character == u'\n' || character == u'\0'; });
}

QString firstNonAscii(QStringView text)
{
    const auto found =
        std::find_if(text.begin(), text.end(), [](QChar character) { return character.unicode() >= 0x80; });
    return found == text.end() ? QString() : QString(*found);
}

// Whether `bytes`, a file of `encoding` after a write, will be taken for that encoding
// again. A Shift-JIS file whose bytes above ASCII all happen to form UTF-8 (the only
// Japanese text replaced, or written as half-width katakana such as C3 BD) would be read
// as UTF-8 from then on, its Japanese texts turned into other characters.
bool readsAsBefore(const QByteArray& bytes, TextEncoding encoding)
{
    return encoding != TextEncoding::ShiftJis || detectEncoding(bytes) == TextEncoding::ShiftJis || isAscii(bytes);
}

} // namespace

ProfileDocument::ProfileDocument(QByteArray bytes) : m_bytes(std::move(bytes))
{
    const TextEncoding marked = m_bytes.startsWith("\xFF\xFE") ? TextEncoding::Utf16LE
                              : m_bytes.startsWith("\xFE\xFF") ? TextEncoding::Utf16BE
                                                               : TextEncoding::Utf8;
    if (marked != TextEncoding::Utf8) {
        m_encoding = marked;
        const qsizetype units = (m_bytes.size() - 2) / 2;
        m_oddByte = m_bytes.size() % 2 != 0;
        m_text.resize(units);
        const auto* in = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + 2;
        char16_t* out = reinterpret_cast<char16_t*>(m_text.data());
        const bool little = marked == TextEncoding::Utf16LE;
        for (qsizetype index = 0; index < units; ++index, in += 2)
            out[index] = little ? char16_t(in[0] | in[1] << 8) : char16_t(in[1] | in[0] << 8);
        const char16_t* data = reinterpret_cast<const char16_t*>(m_text.constData());
        m_lineBreak = firstLineBreak(data, 0, units);
        Pass pass;
        parse(data, 0, units, pass);
        return;
    }
    m_textStart = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    m_lineBreak = firstLineBreak(m_bytes.constData(), m_textStart, m_bytes.size());
    // Taken for UTF-8 while that holds; the first byte that is not makes it Shift-JIS.
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis}) {
        startOver(encoding);
        Pass pass;
        parse(m_bytes.constData(), m_textStart, m_bytes.size(), pass);
        if (pass.valid)
            break;
    }
}

std::optional<ProfileDocument> ProfileDocument::forReading(const ReadAt& read, qsizetype sizeHint)
{
    ProfileDocument document;
    document.m_whole = false;
    // Room for a key every 128 bytes (a catalogue's lines are longer) is reserved, not yet
    // touched: growing the tables instead would copy them and touch twice the memory.
    const qsizetype expectedKeys = sizeHint / 128;
    document.m_keys.reserve(expectedKeys);
    document.m_slots.resize(qsizetype(std::bit_ceil(quint64(std::max<qsizetype>(64, 2 * expectedKeys)))), 0);
    QByteArray buffer(readPieceSize, Qt::Uninitialized);
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis}) {
        document.startOver(encoding);
        Pass pass;
        pass.last = false;
        qsizetype filled = 0;
        while (true) {
            while (!pass.last && filled < buffer.size()) {
                const qsizetype count = read(pass.base + filled, buffer.data() + filled, buffer.size() - filled);
                if (count < 0)
                    return std::nullopt;
                pass.last = count == 0;
                filled += count;
            }
            const QByteArrayView units(buffer.constData(), filled);
            if (pass.base == 0 && (units.startsWith("\xFF\xFE") || units.startsWith("\xFE\xFF")))
                return readWhole(read, buffer.first(filled), pass.last); // UTF-16 is parsed whole
            if (pass.base == 0)
                document.m_textStart = units.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            const qsizetype begin = pass.base == 0 ? document.m_textStart : 0;
            const qsizetype stop = document.parse(buffer.constData(), begin, filled, pass);
            if (!pass.valid || pass.last)
                break;
            if (stop == begin) {
                buffer.resize(buffer.size() * 2); // a line longer than the buffer
                continue;
            }
            std::memmove(buffer.data(), buffer.constData() + stop, size_t(filled - stop));
            pass.base += stop;
            filled -= stop;
        }
        if (pass.valid)
            break;
    }
    return document;
}

// The document of the whole file whose first bytes are `start`, the rest read after them.
std::optional<ProfileDocument> ProfileDocument::readWhole(const ReadAt& read, QByteArray start, bool atEnd)
{
    QByteArray bytes = std::move(start);
    while (!atEnd) {
        const qsizetype filled = bytes.size();
        bytes.resize(std::max<qsizetype>(2 * filled, readPieceSize));
        const qsizetype count = read(filled, bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            return std::nullopt;
        atEnd = count == 0;
        bytes.truncate(filled + count);
    }
    return ProfileDocument(std::move(bytes));
}

void ProfileDocument::startOver(TextEncoding encoding)
{
    m_encoding = encoding;
    m_names.clear();
    m_sections.clear();
    m_keys.clear(); // keeps what was reserved
    m_slots.fill(0);
}

template <typename Unit>
QString ProfileDocument::decode(const Unit* data, qsizetype start, qsizetype end, bool& valid) const
{
    if constexpr (std::is_same_v<Unit, char16_t>) {
        return QString(reinterpret_cast<const QChar*>(data + start), end - start);
    } else {
        const QByteArrayView bytes(data + start, end - start);
        return m_encoding == TextEncoding::Utf8 ? decodeUtf8(bytes, valid) : decodeText(bytes, m_encoding);
    }
}

// Parses the lines of [begin, size), units of the file from offset `pass.base` on. In a
// file taken for UTF-8 every byte is checked on the way, the values as they are decoded,
// and the parse stops with pass.valid false at the first byte that is not UTF-8. Lines
// split at ASCII bytes, which are never part of a longer UTF-8 sequence, so the pieces are
// all valid exactly when the whole file is. Unless pass.last, the units are not the end of
// the file, and the parse stops before a line whose end it cannot yet tell (none in the
// units, or a CR as the last one, which may be the start of a CR LF). Returns where it stopped.
template <typename Unit>
qsizetype ProfileDocument::parse(const Unit* data, qsizetype begin, qsizetype size, Pass& pass)
{
    bool& valid = pass.valid;
    const auto check = [&](qsizetype start, qsizetype end) {
        if constexpr (std::is_same_v<Unit, char>) {
            if (m_encoding == TextEncoding::Utf8 && start < end
                && !QByteArrayView(data + start, end - start).isValidUtf8())
                valid = false;
        }
    };
    LineEnds<Unit> lines(data, size);
    qsizetype& current = pass.current;
    qsizetype lineStart = begin;
    while (lineStart < size && valid) {
        const qsizetype contentEnd = lines.endFrom(lineStart);
        if (!pass.last && (contentEnd == size || (data[contentEnd] == Unit('\r') && contentEnd + 1 == size)))
            break;
        qsizetype next = contentEnd;
        if (next < size)
            next += data[next] == Unit('\r') && next + 1 < size && data[next + 1] == Unit('\n') ? 2 : 1;
        const bool terminated = next > contentEnd;

        qsizetype start = lineStart;
        while (start < contentEnd && isBlank(unitValue(data[start])))
            ++start;
        // The value, decoded on its own; the rest of the line is only checked.
        qsizetype decodedStart = contentEnd;
        qsizetype decodedEnd = contentEnd;
        if (start < contentEnd && data[start] == Unit('[')) {
            qsizetype close = contentEnd - 1;
            while (close > start && data[close] != Unit(']'))
                --close;
            if (close > start) {
                const Name name = appendName(data, start + 1, close, -1, valid);
                current = -1; // a repeated section is ignored, its keys too
                if (isNew(name)) {
                    current = m_sections.size();
                    m_sections.append(Section{name, pass.base + next, terminated});
                    addSlot(qint32(-current - 1));
                }
            }
        } else if (start < contentEnd && data[start] != Unit(';') && current >= 0) {
            const qsizetype equals = findUnit(data, start, contentEnd, Unit('='));
            if (equals > start && equals < contentEnd) {
                const Name name = appendName(data, start, equals, current, valid);
                if (name.size > 0) {
                    if (isNew(name)) {
                        qsizetype valueStart = equals + 1;
                        qsizetype valueEnd = contentEnd;
                        trimSpan(data, valueStart, valueEnd);
                        // As a read gives it: up to a NUL, then without one pair of quotes.
                        qsizetype readStart = valueStart;
                        qsizetype readEnd = findUnit(data, valueStart, valueEnd, Unit('\0'));
                        if (readEnd - readStart >= 2 && isQuote(unitValue(data[readStart]))
                            && data[readEnd - 1] == data[readStart]) {
                            ++readStart;
                            --readEnd;
                        }
                        m_keys.append(Key{name, pass.base + valueStart, pass.base + valueEnd,
                                          decode(data, readStart, readEnd, valid)});
                        addSlot(qint32(m_keys.size()));
                        decodedStart = readStart;
                        decodedEnd = readEnd;
                    }
                    m_sections[current].insertAt = pass.base + next;
                    m_sections[current].insertAfterLineBreak = terminated;
                }
            }
        }
        check(lineStart, decodedStart);
        check(decodedEnd, contentEnd);
        lineStart = next;
    }
    return lineStart;
}

// Appends the name in [start, end) of the file to m_names, without its blanks and folded
// as FoldedName folds a name asked for.
template <typename Unit>
ProfileDocument::Name ProfileDocument::appendName(const Unit* data, qsizetype start, qsizetype end, qsizetype owner,
                                                  bool& valid)
{
    trimSpan(data, start, end);
    Name name{qint32(m_names.size()), qint32(end - start), qint32(owner)};
    // The program's names are short and ASCII: folded as they are copied.
    m_names.resize(name.start + name.size);
    char16_t* out = reinterpret_cast<char16_t*>(m_names.data()) + name.start;
    for (qsizetype index = start; index < end; ++index) {
        const char16_t unit = unitValue(data[index]);
        if (unit >= 0x80) {
            m_names.truncate(name.start);
            m_names += decode(data, start, end, valid).toCaseFolded();
            name.size = qint32(m_names.size() - name.start);
            break;
        }
        *out++ = asciiFolded(unit);
    }
    name.hash = nameHash(owner, nameText(name));
    return name;
}

// Whether the name just appended names no section or key yet; when it does, the first one
// counts and the name's text is taken back off m_names.
bool ProfileDocument::isNew(const Name& name)
{
    if (find(name, nameText(name)) == 0)
        return true;
    m_names.truncate(name.start);
    return false;
}

const ProfileDocument::Name& ProfileDocument::nameOf(qint32 slot) const
{
    return slot < 0 ? m_sections[-slot - 1].name : m_keys[slot - 1].name;
}

// The slot of the section or key that `name` (its owner and hash) names with the folded
// text `folded`, or 0.
qint32 ProfileDocument::find(const Name& name, QStringView folded) const
{
    if (m_slots.isEmpty())
        return 0;
    const size_t mask = size_t(m_slots.size() - 1);
    for (size_t index = name.hash & mask;; index = (index + 1) & mask) {
        const qint32 slot = m_slots[qsizetype(index)];
        if (slot == 0)
            return 0;
        const Name& found = nameOf(slot);
        if (found.hash == name.hash && found.owner == name.owner && nameText(found) == folded)
            return slot;
    }
}

// Enters a new section or key into the table, which is kept at most half full.
void ProfileDocument::addSlot(qint32 slot)
{
    const qsizetype used = m_sections.size() + m_keys.size();
    if (used * 2 > m_slots.size()) {
        QList<qint32> old = std::exchange(m_slots, QList<qint32>(std::max<qsizetype>(64, m_slots.size() * 2), 0));
        for (const qint32 taken : std::as_const(old)) {
            if (taken != 0)
                addSlot(taken);
        }
    }
    const size_t mask = size_t(m_slots.size() - 1);
    size_t index = nameOf(slot).hash & mask;
    while (m_slots[qsizetype(index)] != 0)
        index = (index + 1) & mask;
    m_slots[qsizetype(index)] = slot;
}

const ProfileDocument::Section* ProfileDocument::findSection(QStringView section) const
{
    const FoldedName folded(section);
    const Name name{0, 0, -1, nameHash(-1, folded.view())};
    const qint32 slot = find(name, folded.view());
    return slot == 0 ? nullptr : &m_sections[-slot - 1];
}

const ProfileDocument::Key* ProfileDocument::findKey(const Section& section, QStringView key) const
{
    const FoldedName folded(key);
    const qsizetype owner = &section - m_sections.constData();
    const Name name{0, 0, qint32(owner), nameHash(owner, folded.view())};
    const qint32 slot = find(name, folded.view());
    return slot == 0 ? nullptr : &m_keys[slot - 1];
}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key, qsizetype maxBytes) const
{
    const Section* found = findSection(section);
    const Key* entry = found == nullptr ? nullptr : findKey(*found, key);
    if (entry == nullptr)
        return std::nullopt;
    const QString& text = entry->text;
    const qsizetype kept = codePagePrefix(text, maxBytes);
    return kept == text.size() ? text : text.left(kept);
}

std::optional<QByteArray> ProfileDocument::withValue(QStringView section, QStringView key, QStringView value,
                                                     WriteStatus* failure) const
{
    const auto refuse = [failure](WriteFailure cause, QString detail = {}) -> std::optional<QByteArray> {
        if (failure != nullptr)
            *failure = WriteStatus::failed(cause, std::move(detail));
        return std::nullopt;
    };
    Q_ASSERT(m_whole);
    if (!m_whole)
        return refuse(WriteFailure::Unreadable);
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value))
        return refuse(WriteFailure::LineBreak);
    // U+FFFD is what bytes that were no text (a file name that is not UTF-8) became, not
    // what they were.
    const QChar replacement = QChar::ReplacementCharacter;
    if (section.contains(replacement) || key.contains(replacement) || value.contains(replacement))
        return refuse(WriteFailure::Unrepresentable, QString(replacement));
    const std::optional<Splice> splice = edit(section, key, value);
    if (!splice)
        return refuse(WriteFailure::InvalidName);
    std::optional<QByteArray> result = applied(*splice);
    if (!result)
        return refuse(WriteFailure::Unrepresentable, firstUnrepresentable(splice->text, m_encoding));
    if (!readsAsBefore(*result, m_encoding))
        return refuse(WriteFailure::Unrepresentable, firstNonAscii(value));

    // What a read would give back decides, not a list of characters: Shift-JIS holds some
    // characters as others (U+301C as U+FF5E), and the read's limit cuts long values.
    const ProfileDocument after(*result);
    if (after.value(section, key, valueBufferSize - 1) != value) {
        if (after.value(section, key, std::numeric_limits<qsizetype>::max()) == value)
            return refuse(WriteFailure::TooLong, QString::number(codePageLength(value)));
        QString character = firstUnrepresentable(value, m_encoding);
        if (character.isEmpty())
            character = firstUnrepresentable(section.toString() + key.toString(), m_encoding);
        return refuse(WriteFailure::Unrepresentable, character);
    }
    if (failure != nullptr)
        *failure = WriteStatus::success();
    return result;
}

std::optional<ProfileDocument::Splice> ProfileDocument::edit(QStringView section, QStringView key,
                                                             QStringView value) const
{
    const QStringView sectionName = trimBlanks(section);
    const QStringView keyName = trimBlanks(key);
    if (sectionName.isEmpty() || keyName.isEmpty() || sectionName.contains(u']') || keyName.contains(u'=')
        || keyName.startsWith(u'[') || keyName.startsWith(u';'))
        return std::nullopt;
    const QString stored =
        needsQuotes(value) ? QLatin1Char('"') + value.toString() + QLatin1Char('"') : value.toString();
    const bool utf16 = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    const qsizetype size = utf16 ? m_text.size() : m_bytes.size();
    const auto unitAt = [&](qsizetype index) {
        return utf16 ? m_text[index].unicode() : char16_t(static_cast<unsigned char>(m_bytes[index]));
    };

    if (const Section* found = findSection(sectionName)) {
        if (const Key* entry = findKey(*found, keyName))
            return Splice{entry->valueStart, entry->valueEnd, stored};
        QString line = keyName.toString() + QLatin1Char('=') + stored + m_lineBreak;
        // A CR ending the new line would join an empty LF line after it into one CR LF.
        if (line.endsWith(u'\r') && found->insertAt < size && unitAt(found->insertAt) == u'\n')
            line += u'\n';
        const qsizetype at = found->insertAt;
        return Splice{at, at, found->insertAfterLineBreak ? line : m_lineBreak + line};
    }
    // A new section starts on a line of its own, after a blank line when the file has any
    // (but for a file ending in a lone CR, which a LF would join into one CR LF).
    QString text;
    const bool hasContent = size > m_textStart;
    const char16_t last = size > 0 ? unitAt(size - 1) : u'\0';
    if (hasContent && last != u'\n' && last != u'\r')
        text += m_lineBreak;
    const bool endsInCr = text.isEmpty() ? last == u'\r' : text.endsWith(u'\r');
    if (hasContent && !(endsInCr && m_lineBreak.startsWith(u'\n')))
        text += m_lineBreak;
    text += QLatin1Char('[') + sectionName.toString() + QLatin1Char(']') + m_lineBreak + keyName.toString()
          + QLatin1Char('=') + stored + m_lineBreak;
    return Splice{size, size, text};
}

std::optional<QByteArray> ProfileDocument::applied(const Splice& splice) const
{
    const std::optional<QByteArray> encoded = encodeText(splice.text, m_encoding);
    if (!encoded)
        return std::nullopt;
    if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE) {
        QString text = m_text;
        text.replace(splice.start, splice.end - splice.start, splice.text);
        QByteArray result = m_bytes.first(2) + utf16Bytes(text, m_encoding);
        if (m_oddByte)
            result += m_bytes.back();
        return result;
    }
    QByteArray result = m_bytes;
    return result.replace(splice.start, splice.end - splice.start, *encoded);
}

} // namespace platform
