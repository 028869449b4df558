#include "platform/profile_format.h"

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

// A name as names are kept and compared: without the blanks around it, case-folded.
QString folded(QStringView name)
{
    return trimBlanks(name).toString().toCaseFolded();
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

ProfileDocument::ProfileDocument(QByteArray bytes) : m_bytes(std::move(bytes)), m_encoding(detectEncoding(m_bytes))
{
    parseAll();
}

ProfileDocument ProfileDocument::forEditing(QByteArray bytes, const QList<ProfileValue>& values)
{
    ProfileDocument document;
    document.m_bytes = std::move(bytes);
    document.m_encoding = detectEncoding(document.m_bytes);
    for (const ProfileValue& entry : values)
        document.m_keptSections.append(folded(entry.section));
    document.parseAll();
    return document;
}

void ProfileDocument::parseAll()
{
    if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE) {
        const qsizetype units = (m_bytes.size() - 2) / 2;
        m_oddByte = m_bytes.size() % 2 != 0;
        m_text.resize(units);
        const auto* in = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + 2;
        char16_t* out = reinterpret_cast<char16_t*>(m_text.data());
        const bool little = m_encoding == TextEncoding::Utf16LE;
        for (qsizetype index = 0; index < units; ++index, in += 2)
            out[index] = little ? char16_t(in[0] | in[1] << 8) : char16_t(in[1] | in[0] << 8);
        const char16_t* data = reinterpret_cast<const char16_t*>(m_text.constData());
        m_lineBreak = firstLineBreak(data, 0, units);
        parse(data, 0, units);
        return;
    }
    m_textStart = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    m_lineBreak = firstLineBreak(m_bytes.constData(), m_textStart, m_bytes.size());
    parse(m_bytes.constData(), m_textStart, m_bytes.size());
}

template <typename Unit>
QString ProfileDocument::decode(const Unit* data, qsizetype start, qsizetype end) const
{
    if constexpr (std::is_same_v<Unit, char16_t>)
        return QString(reinterpret_cast<const QChar*>(data + start), end - start);
    else
        return decodeText(QByteArrayView(data + start, end - start), m_encoding);
}

// The name in [start, end) of the file, as folded() makes a name asked for.
template <typename Unit>
QString ProfileDocument::foldedName(const Unit* data, qsizetype start, qsizetype end) const
{
    trimSpan(data, start, end);
    return decode(data, start, end).toCaseFolded();
}

// Parses the lines of [begin, size), units of the file.
template <typename Unit>
void ProfileDocument::parse(const Unit* data, qsizetype begin, qsizetype size)
{
    LineEnds<Unit> lines(data, size);
    // The section the next key lines are of; only the insert that makes a new one current
    // changes m_sections, so the pointer stays good.
    Section* current = nullptr;
    qsizetype lineStart = begin;
    while (lineStart < size) {
        const qsizetype contentEnd = lines.endFrom(lineStart);
        qsizetype next = contentEnd;
        if (next < size)
            next += data[next] == Unit('\r') && next + 1 < size && data[next + 1] == Unit('\n') ? 2 : 1;
        const bool terminated = next > contentEnd;

        qsizetype start = lineStart;
        while (start < contentEnd && isBlank(unitValue(data[start])))
            ++start;
        if (start < contentEnd && data[start] == Unit('[')) {
            qsizetype close = contentEnd - 1;
            while (close > start && data[close] != Unit(']'))
                --close;
            if (close > start) {
                const QString name = foldedName(data, start + 1, close);
                current = nullptr; // a repeated section is ignored, its keys too
                if (!m_sections.contains(name))
                    current = &m_sections.insert(name, Section{next, terminated, {}}).value();
                // A document for an edit passes over the keys of the sections it does not change.
                if (!m_keptSections.isEmpty() && !m_keptSections.contains(name))
                    current = nullptr;
            }
        } else if (start < contentEnd && data[start] != Unit(';') && current != nullptr) {
            const qsizetype equals = findUnit(data, start, contentEnd, Unit('='));
            if (equals > start && equals < contentEnd) {
                const QString name = foldedName(data, start, equals);
                if (!name.isEmpty()) {
                    if (!current->keys.contains(name)) {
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
                        current->keys.insert(name, Key{valueStart, valueEnd, readStart, readEnd});
                    }
                    current->insertAt = next;
                    current->insertAfterLineBreak = terminated;
                }
            }
        }
        lineStart = next;
    }
}

const ProfileDocument::Section* ProfileDocument::findSection(QStringView section) const
{
    const auto found = m_sections.constFind(folded(section));
    return found == m_sections.cend() ? nullptr : &*found;
}

// The value of a key, decoded only when asked for: a load reads few of a file's values.
QString ProfileDocument::textOf(const Key& key) const
{
    if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE)
        return decode(reinterpret_cast<const char16_t*>(m_text.constData()), key.readStart, key.readEnd);
    return decode(m_bytes.constData(), key.readStart, key.readEnd);
}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key, qsizetype maxBytes) const
{
    const Section* found = findSection(section);
    if (found == nullptr)
        return std::nullopt;
    const auto entry = found->keys.constFind(folded(key));
    if (entry == found->keys.cend())
        return std::nullopt;
    const QString text = textOf(*entry);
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
    document.m_encoding = encoding;
    document.m_lineBreak = firstLineBreak(document.m_bytes.constData(), 0, document.m_bytes.size());
    document.parse(document.m_bytes.constData(), 0, document.m_bytes.size());
    return document;
}

std::optional<QList<ProfileDocument::Splice>> ProfileDocument::edits(const QList<ProfileValue>& values) const
{
    const bool utf16 = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    const qsizetype size = utf16 ? m_text.size() : m_bytes.size();
    const auto unitAt = [&](qsizetype index) {
        return utf16 ? m_text[index].unicode() : char16_t(static_cast<unsigned char>(m_bytes[index]));
    };
    const auto sameName = [](QStringView one, QStringView other) { return folded(one) == folded(other); };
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
            if (const auto key = found->keys.constFind(folded(keyName)); key != found->keys.cend()) {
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
