#include "platform/profile_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// Narrows [start, end) of `bytes` to exclude blanks and tabs at both ends.
void trimSpan(const QByteArray& bytes, qsizetype& start, qsizetype& end)
{
    while (start < end && isBlank(bytes[start]))
        ++start;
    while (end > start && isBlank(bytes[end - 1]))
        --end;
}

// Finds `name` among names stored case-folded. Short ASCII names, the program's own,
// are folded into a buffer on the stack rather than into a new string.
template <typename Value>
typename QHash<QString, Value>::const_iterator findFolded(const QHash<QString, Value>& table, QStringView name)
{
    name = name.trimmed();
    char16_t buffer[64];
    if (name.size() <= qsizetype(std::size(buffer))) {
        bool ascii = true;
        for (qsizetype index = 0; index < name.size() && ascii; ++index) {
            const char16_t unit = name[index].unicode();
            ascii = unit < 0x80;
            buffer[index] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        }
        if (ascii)
            return table.constFind(QString::fromRawData(reinterpret_cast<const QChar*>(buffer), name.size()));
    }
    return table.constFind(name.toString().toCaseFolded());
}

QByteArray firstLineBreak(const QByteArray& bytes)
{
    for (qsizetype position = 0; position < bytes.size(); ++position) {
        if (bytes[position] == '\n')
            return QByteArrayLiteral("\n");
        if (bytes[position] == '\r')
            return position + 1 < bytes.size() && bytes[position + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                                              : QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\n");
}

constexpr QByteArrayView byteOrderMark = "\xEF\xBB\xBF";

// The end of the line that starts at `start`: the first CR or LF, or `size`.
qsizetype lineEndFrom(const char* data, qsizetype start, qsizetype size)
{
    const void* lf = std::memchr(data + start, '\n', size_t(size - start));
    const qsizetype lfAt = lf != nullptr ? static_cast<const char*>(lf) - data : size;
    const void* cr = std::memchr(data + start, '\r', size_t(lfAt - start));
    return cr != nullptr ? static_cast<const char*>(cr) - data : lfAt;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// Whether `bytes`, a file of `encoding` after a write, will be taken for that encoding
// again. A Shift-JIS file whose bytes above ASCII all happen to form UTF-8 (the only
// Japanese text replaced, or written as half-width katakana such as C3 BD) would be read
// as UTF-8 from then on, its Japanese texts turned into other characters.
bool readsAsBefore(const QByteArray& bytes, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 || detectEncoding(bytes) == TextEncoding::ShiftJis || isAscii(bytes);
}

// No line breaks or NULs, which would end the line or the value, and no U+FFFD: that is
// what bytes that were no text (a file name that is not UTF-8) became, not what they were.
bool storable(QStringView text)
{
    for (const QChar character : text) {
        if (character == u'\r' || character == u'\n' || character == u'\0' || character == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

} // namespace

ProfileDocument::ProfileDocument(QByteArray bytes)
    : m_bytes(std::move(bytes)), m_encoding(detectEncoding(m_bytes)), m_lineBreak(firstLineBreak(m_bytes))
{
    parse();
}

QString ProfileDocument::decode(QByteArrayView bytes) const
{
    // The whole file was found valid when it was taken to be UTF-8.
    return m_encoding == TextEncoding::Utf8 ? decodeValidUtf8(bytes) : decodeText(bytes, m_encoding);
}

QString ProfileDocument::nameAt(qsizetype start, qsizetype end) const
{
    trimSpan(m_bytes, start, end);
    return decode(QByteArrayView(m_bytes).sliced(start, end - start)).toCaseFolded();
}

void ProfileDocument::parse()
{
    const qsizetype size = m_bytes.size();
    const char* data = m_bytes.constData();
    qsizetype lineStart = m_bytes.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    Section* current = nullptr;
    while (lineStart < size) {
        qsizetype contentEnd = lineEndFrom(data, lineStart, size);
        qsizetype next = contentEnd;
        if (next < size)
            next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
        const bool terminated = next > contentEnd;

        qsizetype start = lineStart;
        while (start < contentEnd && isBlank(data[start]))
            ++start;
        if (start < contentEnd && data[start] == '[') {
            const qsizetype close = QByteArrayView(data + start, contentEnd - start).lastIndexOf(']');
            if (close > 0) {
                const QString name = nameAt(start + 1, start + close);
                const bool repeated = m_sections.contains(name);
                current = repeated ? nullptr : &m_sections.insert(name, Section{next, terminated, {}}).value();
            }
        } else if (start < contentEnd && data[start] != ';' && current != nullptr) {
            const qsizetype equals = QByteArrayView(data + start, contentEnd - start).indexOf('=');
            if (equals > 0) {
                const QString name = nameAt(start, start + equals);
                if (!name.isEmpty()) {
                    const qsizetype lineValueStart = start + equals + 1;
                    qsizetype valueStart = lineValueStart;
                    qsizetype valueEnd = contentEnd;
                    trimSpan(m_bytes, valueStart, valueEnd);
                    if (!current->keys.contains(name))
                        current->keys.insert(name, Key{valueStart, valueEnd, lineValueStart, contentEnd});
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
    const auto found = findFolded(m_sections, section);
    return found == m_sections.cend() ? nullptr : &found.value();
}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key, qsizetype maxBytes) const
{
    const Section* found = findSection(section);
    if (found == nullptr)
        return std::nullopt;
    const auto entry = findFolded(found->keys, key);
    if (entry == found->keys.cend())
        return std::nullopt;
    QByteArrayView value = QByteArrayView(m_bytes).sliced(entry->valueStart, entry->valueEnd - entry->valueStart);
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    value.truncate(wholeCharacterPrefix(value, maxBytes, m_encoding));
    return decode(value);
}

std::optional<QByteArray> ProfileDocument::withValue(QStringView section, QStringView key, QStringView value) const
{
    std::optional<QByteArray> result = edited(section, key, value);
    if (result && !readsAsBefore(*result, m_encoding))
        return std::nullopt;
    return result;
}

std::optional<QByteArray> ProfileDocument::edited(QStringView section, QStringView key, QStringView value) const
{
    const QStringView sectionName = section.trimmed();
    const QStringView keyName = key.trimmed();
    if (!storable(section) || !storable(key) || !storable(value) || sectionName.isEmpty() || keyName.isEmpty()
        || sectionName.contains(u']') || keyName.contains(u'=') || keyName.startsWith(u'[') || keyName.startsWith(u';'))
        return std::nullopt;
    const auto encodedValue = encodeText(value, m_encoding);
    const auto encodedKey = encodeText(keyName, m_encoding);
    const auto encodedSection = encodeText(sectionName, m_encoding);
    if (!encodedValue || !encodedKey || !encodedSection)
        return std::nullopt;

    QByteArray result = m_bytes;
    const Section* found = findSection(sectionName);
    if (found != nullptr) {
        const auto entry = findFolded(found->keys, keyName);
        if (entry != found->keys.cend()) {
            // Blanks at the ends of the value would otherwise pile up on the old ones, one
            // more at every write of the same value.
            const bool ownBlanks =
                !encodedValue->isEmpty() && (isBlank(encodedValue->front()) || isBlank(encodedValue->back()));
            const qsizetype start = ownBlanks ? entry->lineValueStart : entry->valueStart;
            const qsizetype end = ownBlanks ? entry->lineValueEnd : entry->valueEnd;
            return result.replace(start, end - start, *encodedValue);
        }
        QByteArray line = *encodedKey + '=' + *encodedValue + m_lineBreak;
        // A CR ending the new line would join an empty LF line after it into one CR LF.
        if (line.endsWith('\r') && found->insertAt < m_bytes.size() && m_bytes[found->insertAt] == '\n')
            line += '\n';
        return result.insert(found->insertAt, found->insertAfterLineBreak ? line : m_lineBreak + line);
    }
    // A new section starts on a line of its own, after a blank line when the file has any
    // (but for a file ending in a lone CR, which a LF would join into one CR LF).
    const bool hasContent = result.size() > (result.startsWith(byteOrderMark) ? byteOrderMark.size() : 0);
    if (hasContent && !result.endsWith('\n') && !result.endsWith('\r'))
        result += m_lineBreak;
    if (hasContent && !(result.endsWith('\r') && m_lineBreak.startsWith('\n')))
        result += m_lineBreak;
    return result + '[' + *encodedSection + ']' + m_lineBreak + *encodedKey + '=' + *encodedValue + m_lineBreak;
}

} // namespace platform
