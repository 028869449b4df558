#include "platform/text_codec.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {
namespace {

constexpr const char* shiftJisName = "CP932";

// Doubles the output buffer of a conversion, keeping `out` and `outLeft` on it.
void growOutput(QByteArray& output, char*& out, size_t& outLeft)
{
    const qsizetype used = out - output.data();
    output.resize(output.size() * 2);
    out = output.data() + used;
    outLeft = size_t(output.size() - used);
}

// Converts the whole input with iconv, from the encoding `from` to `to`. With
// `replaceInvalid`, an input byte that starts no valid sequence is replaced by
// `replacement` and skipped; without it the call fails. Nothing when iconv knows no such
// conversion. A descriptor is opened for each call: opening one costs next to nothing once
// iconv has loaded the conversion, and no two threads share one.
std::optional<QByteArray> convert(const char* to, const char* from, QByteArrayView input, bool replaceInvalid,
                                  QByteArrayView replacement)
{
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const auto closer = qScopeGuard([converter] { iconv_close(converter); });
    QByteArray output;
    output.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = size_t(input.size());
    char* out = output.data();
    size_t outLeft = size_t(output.size());
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            growOutput(output, out, outLeft);
            continue;
        }
        if (!replaceInvalid)
            return std::nullopt;
        // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte.
        if (outLeft < size_t(replacement.size()))
            growOutput(output, out, outLeft);
        memcpy(out, replacement.data(), size_t(replacement.size()));
        out += replacement.size();
        outLeft -= size_t(replacement.size());
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    output.resize(out - output.data());
    return output;
}

// Whether code page 932 holds the character: asked of iconv once per character and kept.
bool codePageHolds(char16_t character)
{
    thread_local std::bitset<0x10000> known;
    thread_local std::bitset<0x10000> held;
    if (!known[character]) {
        const QChar unit(character);
        known[character] = true;
        held[character] = encodeText(QStringView(&unit, 1), TextEncoding::ShiftJis).has_value();
    }
    return held[character];
}

// What one character (a whole surrogate pair, or a lone unit) counts towards a read's
// limit: its length in code page 932, or in UTF-8 when that code page cannot hold it.
qsizetype codePageWidth(QStringView text, qsizetype index, qsizetype& units)
{
    const char16_t unit = text[index].unicode();
    units = 1;
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2; // two bytes in either
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        units = 2;
        return 4; // beyond what code page 932 holds
    }
    if (QChar::isSurrogate(unit))
        return 3;
    if (unit >= 0xFF61 && unit <= 0xFF9F)
        return 1; // half-width katakana
    return codePageHolds(unit) ? 2 : 3;
}

} // namespace

TextEncoding detectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    return bytes.isValidUtf8() ? TextEncoding::Utf8 : TextEncoding::ShiftJis;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes);
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        const auto order = encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(order, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const auto utf8 = convert("UTF-8", shiftJisName, bytes, true, "\xEF\xBF\xBD");
    return utf8 ? QString::fromUtf8(*utf8) : QString::fromLatin1(bytes);
}

std::optional<QByteArray> encodeText(QStringView text, TextEncoding encoding)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
            ++index;
        else if (text[index].isSurrogate())
            return std::nullopt; // half of a pair: no encoding can hold it
    }
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE)
        return utf16Bytes(text, encoding);
    const QByteArray utf8 = text.toUtf8();
    if (encoding == TextEncoding::Utf8 || isAscii(utf8))
        return utf8;
    return convert(shiftJisName, "UTF-8", utf8, false, {});
}

QByteArray utf16Bytes(QStringView units, TextEncoding encoding)
{
    QByteArray bytes(units.size() * 2, Qt::Uninitialized);
    const bool little = encoding == TextEncoding::Utf16LE;
    for (qsizetype index = 0; index < units.size(); ++index) {
        const char16_t unit = units[index].unicode();
        bytes[2 * index + (little ? 0 : 1)] = char(unit & 0xFF);
        bytes[2 * index + (little ? 1 : 0)] = char(unit >> 8);
    }
    return bytes;
}

QString firstUnrepresentable(QStringView text, TextEncoding encoding)
{
    for (qsizetype index = 0; index < text.size();) {
        const qsizetype units = text[index].isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
        const QStringView character = text.sliced(index, units);
        const std::optional<QByteArray> bytes = encodeText(character, encoding);
        if (!bytes || decodeText(*bytes, encoding) != character)
            return character.toString();
        index += units;
    }
    return {};
}

qsizetype codePageLength(QStringView text)
{
    qsizetype length = 0;
    qsizetype units = 0;
    for (qsizetype index = 0; index < text.size(); index += units)
        length += codePageWidth(text, index, units);
    return length;
}

qsizetype codePagePrefix(QStringView text, qsizetype maxBytes)
{
    qsizetype length = 0;
    qsizetype units = 0;
    qsizetype index = 0;
    for (; index < text.size(); index += units) {
        length += codePageWidth(text, index, units);
        if (length > maxBytes)
            break;
    }
    return index;
}

} // namespace platform
