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

ProfileDocument::ProfileDocument(QByteArray bytes) : m_bytes(std::move(bytes)), m_encoding(detectEncoding(m_bytes))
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
    const auto refuse = [failure](WriteFailure cause, QString detail = {}) -> std::optional<QByteArray> {
        if (failure != nullptr)
            *failure = WriteStatus::failed(cause, std::move(detail));
        return std::nullopt;
    };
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
        if (const auto entry = found->keys.constFind(folded(keyName)); entry != found->keys.cend())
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
