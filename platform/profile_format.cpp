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

} // namespace

ProfileDocument::ProfileDocument(QByteArray bytes) : m_bytes(std::move(bytes))
{
    parseWhole();
}

ProfileDocument ProfileDocument::forWriting(QByteArray bytes)
{
    ProfileDocument document;
    document.m_bytes = std::move(bytes);
    document.m_texts = false;
    // Room for a key every 128 bytes, as forReading reserves it.
    document.m_keys.reserve(document.m_bytes.size() / 128);
    document.parseWhole();
    return document;
}

void ProfileDocument::parseWhole()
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
    // Taken for UTF-8 while that holds; the first byte that is not makes it Shift-JIS. A file
    // to be edited, whose values are not decoded, is told by one scan and parsed once.
    if (!m_texts) {
        startOver(QByteArrayView(m_bytes).sliced(m_textStart).isValidUtf8() ? TextEncoding::Utf8
                                                                            : TextEncoding::ShiftJis);
        Pass pass;
        parse(m_bytes.constData(), m_textStart, m_bytes.size(), pass);
        return;
    }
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
                        QString text;
                        if (m_texts)
                            text = decode(data, readStart, readEnd, valid);
                        else
                            check(readStart, readEnd);
                        m_keys.append(Key{name, pass.base + valueStart, pass.base + valueEnd, std::move(text)});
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
    return withValues({ProfileValue{section.toString(), key.toString(), value.toString()}}, failure);
}

std::optional<QByteArray> ProfileDocument::withValues(const QList<ProfileValue>& values, WriteStatus* failure) const
{
    WriteStatus refused;
    const auto refuse = [&](WriteStatus status) -> std::optional<QByteArray> {
        if (failure != nullptr)
            *failure = std::move(status);
        return std::nullopt;
    };
    Q_ASSERT(m_whole);
    if (!m_whole)
        return refuse(WriteStatus::failed(WriteFailure::Unreadable));
    // U+FFFD is what bytes that were no text (a file name that is not UTF-8) became, not
    // what they were.
    const QChar replacement = QChar::ReplacementCharacter;
    for (const ProfileValue& entry : values) {
        if (holdsLineBreak(entry.section) || holdsLineBreak(entry.key) || holdsLineBreak(entry.value))
            return refuse(WriteStatus::failed(WriteFailure::LineBreak));
        if (entry.section.contains(replacement) || entry.key.contains(replacement) || entry.value.contains(replacement))
            return refuse(WriteStatus::failed(WriteFailure::Unrepresentable, QString(replacement)));
    }
    const std::optional<QList<Splice>> splices = edits(values);
    if (!splices)
        return refuse(WriteStatus::failed(WriteFailure::InvalidName));

    // Windows reads a file without a byte order mark in its code page: an ASCII file with
    // its line ends (made there) takes Japanese text as Shift-JIS, so that it stays readable
    // there, unless the result would pass for UTF-8 here.
    QList<TextEncoding> encodings{m_encoding};
    if (m_encoding == TextEncoding::Utf8 && m_textStart == 0 && m_lineBreak == u"\r\n" && isAscii(m_bytes))
        encodings.prepend(TextEncoding::ShiftJis);
    for (const TextEncoding encoding : std::as_const(encodings)) {
        std::optional<QByteArray> result = applied(*splices, encoding, &refused);
        if (result && encoding == TextEncoding::ShiftJis && !isAscii(*result)
            && detectEncoding(*result) != TextEncoding::ShiftJis)
            refused = WriteStatus::failed(WriteFailure::EncodingLost);
        else if (result) {
            // What a read would give back decides, not a list of characters: Shift-JIS holds
            // some characters as others (U+301C as U+FF5E), and the read's limit cuts long values.
            for (const ProfileValue& entry : values) {
                refused = readsBack(entry, encoding);
                if (!refused.ok())
                    break;
            }
            if (refused.ok()) {
                if (failure != nullptr)
                    *failure = WriteStatus::success();
                return result;
            }
        }
    }
    return refuse(refused);
}

// Whether `entry` reads back as itself once stored in `encoding`: read from its lines alone,
// which the file around them does not change (edits makes sure that no other line joins them).
WriteStatus ProfileDocument::readsBack(const ProfileValue& entry, TextEncoding encoding) const
{
    const QString stored = needsQuotes(entry.value) ? QLatin1Char('"') + entry.value + QLatin1Char('"') : entry.value;
    const QString lines = QLatin1Char('[') + trimBlanks(entry.section).toString() + QStringLiteral("]\n")
                        + trimBlanks(entry.key).toString() + QLatin1Char('=') + stored + QLatin1Char('\n');
    QByteArray bytes;
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE)
        bytes = (encoding == TextEncoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF") + utf16Bytes(lines, encoding);
    else if (std::optional<QByteArray> encoded = encodeText(lines, encoding))
        bytes = std::move(*encoded);
    else
        return WriteStatus::failed(WriteFailure::Unrepresentable,
                                   firstUnrepresentable(entry.value + entry.section + entry.key, encoding));
    const ProfileDocument after = parsedAs(std::move(bytes), encoding);
    if (after.value(entry.section, entry.key, valueBufferSize - 1) == entry.value)
        return WriteStatus::success();
    if (after.value(entry.section, entry.key, std::numeric_limits<qsizetype>::max()) == entry.value)
        return WriteStatus::failed(WriteFailure::TooLong, QString::number(codePageLength(entry.value)));
    QString character = firstUnrepresentable(entry.value, encoding);
    if (character.isEmpty())
        character = firstUnrepresentable(entry.section + entry.key, encoding);
    return WriteStatus::failed(WriteFailure::Unrepresentable, character);
}

// The document of `bytes` taken as `encoding`, whatever detectEncoding would say of them.
ProfileDocument ProfileDocument::parsedAs(QByteArray bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE || encoding == TextEncoding::Utf8)
        return ProfileDocument(std::move(bytes));
    ProfileDocument document;
    document.m_bytes = std::move(bytes);
    document.startOver(encoding);
    Pass pass;
    document.parse(document.m_bytes.constData(), 0, document.m_bytes.size(), pass);
    return document;
}

std::optional<QList<ProfileDocument::Splice>> ProfileDocument::edits(const QList<ProfileValue>& values) const
{
    const bool utf16 = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    const qsizetype size = utf16 ? m_text.size() : m_bytes.size();
    const auto unitAt = [&](qsizetype index) {
        return utf16 ? m_text[index].unicode() : char16_t(static_cast<unsigned char>(m_bytes[index]));
    };
    const auto sameName = [](QStringView one, QStringView other) {
        return FoldedName(one).view() == FoldedName(other).view();
    };
    QList<Splice> splices;
    // The lines added to sections that are there, and the sections added, in the order given.
    QList<std::pair<const Section*, QString>> added;
    QList<std::pair<QStringView, QString>> newSections;
    for (qsizetype index = 0; index < values.size(); ++index) {
        const ProfileValue& entry = values[index];
        const QStringView sectionName = trimBlanks(entry.section);
        const QStringView keyName = trimBlanks(entry.key);
        if (sectionName.isEmpty() || keyName.isEmpty() || sectionName.contains(u']') || keyName.contains(u'=')
            || keyName.startsWith(u'[') || keyName.startsWith(u';'))
            return std::nullopt;
        // A key given again is written where and as it was first given, with its last value.
        const auto same = [&](const ProfileValue& other) {
            return sameName(other.section, sectionName) && sameName(other.key, keyName);
        };
        if (std::any_of(values.begin(), values.begin() + index, same))
            continue;
        const QString& value = std::find_if(values.rbegin(), values.rend(), same)->value;
        const QString stored = needsQuotes(value) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
        const QString line = keyName.toString() + QLatin1Char('=') + stored + m_lineBreak;
        if (const Section* found = findSection(sectionName)) {
            if (const Key* key = findKey(*found, keyName)) {
                splices.append(Splice{key->valueStart, key->valueEnd, stored});
                continue;
            }
            const auto into =
                std::find_if(added.begin(), added.end(), [&](const auto& lines) { return lines.first == found; });
            if (into != added.end())
                into->second += line;
            else
                added.append({found, line});
            continue;
        }
        const auto into = std::find_if(newSections.begin(), newSections.end(),
                                       [&](const auto& lines) { return sameName(lines.first, sectionName); });
        if (into != newSections.end())
            into->second += line;
        else
            newSections.append({sectionName, line});
    }
    for (auto& [found, lines] : added) {
        // A CR ending the new lines would join an empty LF line after them into one CR LF.
        if (lines.endsWith(u'\r') && found->insertAt < size && unitAt(found->insertAt) == u'\n')
            lines += u'\n';
        splices.append(
            Splice{found->insertAt, found->insertAt, found->insertAfterLineBreak ? lines : m_lineBreak + lines});
    }
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& one, const Splice& other) { return one.start < other.start; });
    if (newSections.isEmpty())
        return splices;
    // A new section starts on a line of its own, after a blank line when the file has any
    // (but for a file ending in a lone CR, which a LF would join into one CR LF).
    QString before;
    for (const Splice& splice : std::as_const(splices)) {
        if (splice.start == size)
            before += splice.text;
    }
    QString text;
    const bool hasContent = size > m_textStart;
    const char16_t last = !before.isEmpty() ? before.back().unicode() : size > 0 ? unitAt(size - 1) : u'\0';
    if (hasContent && last != u'\n' && last != u'\r')
        text += m_lineBreak;
    const bool endsInCr = text.isEmpty() ? last == u'\r' : text.endsWith(u'\r');
    if (hasContent && !(endsInCr && m_lineBreak.startsWith(u'\n')))
        text += m_lineBreak;
    for (qsizetype index = 0; index < newSections.size(); ++index) {
        if (index > 0)
            text += m_lineBreak;
        text += QLatin1Char('[') + newSections[index].first.toString() + QLatin1Char(']') + m_lineBreak
              + newSections[index].second;
    }
    splices.append(Splice{size, size, text});
    return splices;
}

// The file with `splices` (in order, none overlapping) made, their texts in `encoding`.
std::optional<QByteArray> ProfileDocument::applied(const QList<Splice>& splices, TextEncoding encoding,
                                                   WriteStatus* failure) const
{
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        QString text;
        qsizetype done = 0;
        for (const Splice& splice : splices) {
            text += QStringView(m_text).sliced(done, splice.start - done);
            text += splice.text;
            done = splice.end;
        }
        text += QStringView(m_text).sliced(done);
        QByteArray result = m_bytes.first(2) + utf16Bytes(text, encoding);
        if (m_oddByte)
            result += m_bytes.back();
        return result;
    }
    QByteArray result;
    result.reserve(m_bytes.size() + 256);
    qsizetype done = 0;
    for (const Splice& splice : splices) {
        const std::optional<QByteArray> encoded = encodeText(splice.text, encoding);
        if (!encoded) {
            *failure = WriteStatus::failed(WriteFailure::Unrepresentable, firstUnrepresentable(splice.text, encoding));
            return std::nullopt;
        }
        result += QByteArrayView(m_bytes).sliced(done, splice.start - done);
        result += *encoded;
        done = splice.end;
    }
    result += QByteArrayView(m_bytes).sliced(done);
    return result;
}

} // namespace platform
