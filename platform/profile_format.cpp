#include "platform/profile_format.h"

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

QString foldName(QStringView name)
{
    return name.trimmed().toString().toCaseFolded();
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

bool storable(QStringView text)
{
    for (const QChar character : text) {
        if (character == u'\r' || character == u'\n' || character == u'\0')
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

QString ProfileDocument::nameAt(qsizetype start, qsizetype end) const
{
    trimSpan(m_bytes, start, end);
    return decodeText(QByteArrayView(m_bytes).sliced(start, end - start), m_encoding).toCaseFolded();
}

void ProfileDocument::parse()
{
    const qsizetype size = m_bytes.size();
    const char* data = m_bytes.constData();
    qsizetype lineStart = m_bytes.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    Section* current = nullptr;
    while (lineStart < size) {
        qsizetype contentEnd = lineStart;
        while (contentEnd < size && data[contentEnd] != '\n' && data[contentEnd] != '\r')
            ++contentEnd;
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
                    qsizetype valueStart = start + equals + 1;
                    qsizetype valueEnd = contentEnd;
                    trimSpan(m_bytes, valueStart, valueEnd);
                    if (!current->keys.contains(name))
                        current->keys.insert(name, Key{valueStart, valueEnd});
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
    const auto found = m_sections.constFind(foldName(section));
    return found == m_sections.cend() ? nullptr : &found.value();
}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key, qsizetype maxBytes) const
{
    const Section* found = findSection(section);
    if (found == nullptr)
        return std::nullopt;
    const auto entry = found->keys.constFind(foldName(key));
    if (entry == found->keys.cend())
        return std::nullopt;
    QByteArrayView value = QByteArrayView(m_bytes).sliced(entry->valueStart, entry->valueEnd - entry->valueStart);
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    value.truncate(wholeCharacterPrefix(value, maxBytes, m_encoding));
    return decodeText(value, m_encoding);
}

std::optional<QByteArray> ProfileDocument::withValue(QStringView section, QStringView key, QStringView value) const
{
    const QStringView sectionName = section.trimmed();
    const QStringView keyName = key.trimmed();
    if (!storable(section) || !storable(key) || !storable(value) || sectionName.isEmpty() || keyName.isEmpty()
        || sectionName.contains(u']') || keyName.contains(u'=') || keyName.startsWith(u'[')
        || keyName.startsWith(u';'))
        return std::nullopt;
    const auto encodedValue = encodeText(value, m_encoding);
    const auto encodedKey = encodeText(keyName, m_encoding);
    const auto encodedSection = encodeText(sectionName, m_encoding);
    if (!encodedValue || !encodedKey || !encodedSection)
        return std::nullopt;

    QByteArray result = m_bytes;
    const Section* found = findSection(sectionName);
    if (found != nullptr) {
        const auto entry = found->keys.constFind(foldName(keyName));
        if (entry != found->keys.cend())
            return result.replace(entry->valueStart, entry->valueEnd - entry->valueStart, *encodedValue);
        const QByteArray line = *encodedKey + '=' + *encodedValue + m_lineBreak;
        return result.insert(found->insertAt, found->insertAfterLineBreak ? line : m_lineBreak + line);
    }
    // A new section starts on a line of its own, after a blank line when the file has any.
    const bool hasContent = result.size() > (result.startsWith(byteOrderMark) ? byteOrderMark.size() : 0);
    if (hasContent && !result.endsWith('\n') && !result.endsWith('\r'))
        result += m_lineBreak;
    if (hasContent)
        result += m_lineBreak;
    return result + '[' + *encodedSection + ']' + m_lineBreak + *encodedKey + '=' + *encodedValue + m_lineBreak;
}

} // namespace platform
