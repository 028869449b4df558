#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {
namespace {

constexpr const char* shiftJisName = "CP932";

// Runs iconv over the whole input. With `replaceInvalid`, an input byte that starts no
// valid sequence is replaced by `replacement` and skipped; without it the call fails.
std::optional<QByteArray> convert(iconv_t converter, QByteArrayView input, bool replaceInvalid,
                                  QByteArrayView replacement)
{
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
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = size_t(output.size() - used);
            continue;
        }
        if (!replaceInvalid)
            return std::nullopt;
        // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte.
        if (outLeft < size_t(replacement.size())) {
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = size_t(output.size() - used);
        }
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

// An iconv descriptor opened once per thread: opening one costs far more than a short
// conversion, and a descriptor must not be used by two threads at once.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_handle);
    }
    Q_DISABLE_COPY_MOVE(Converter)
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const
    {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return m_handle;
    }

private:
    iconv_t m_handle;
};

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

// At least codePageLength, counted without a table: the UTF-8 length, but for three for
// every surrogate, so that a lone one (which code page 932 counts as three) is not undercounted.
qsizetype lengthBound(QStringView text)
{
    qsizetype length = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    return length;
}

// The character of the three-byte UTF-8 sequence in the low 24 bits of `bytes` (its first
// byte lowest), or 0 when they hold none: a lead byte 1110xxxx and two continuation bytes
// that form neither an overlong form (below U+0800) nor a surrogate. Kana and kanji take
// three bytes each, so this is the path nearly every byte of Japanese text takes.
inline char16_t threeByteCharacter(quint64 bytes)
{
    if ((bytes & 0xC0C0F0) != 0x8080E0)
        return 0;
    const auto code = char16_t((bytes & 0x0F) << 12 | (bytes >> 2 & 0x0FC0) | (bytes >> 16 & 0x3F));
    return code >= 0x800 && (code & 0xF800) != 0xD800 ? code : 0;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PVD_SSSE3_DECODER 1
// Decodes three-byte characters four at a time (12 bytes, loaded as 16) while they are
// all valid, as threeByteCharacter checks them one by one; returns where it stopped. The
// byte shuffle it needs came with SSSE3, which nearly every x86-64 processor has; the
// caller asks the processor first.
__attribute__((target("ssse3"))) const unsigned char* decodeThreeByteRuns(const unsigned char* in,
                                                                          const unsigned char* end, char16_t*& out)
{
    // Lanes of 16 bits for characters 0..3: the lead byte above the second, and the third.
    const __m128i leadAndSecond = _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i third = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_shuffle_epi8(bytes, leadAndSecond);
        const __m128i low = _mm_shuffle_epi8(bytes, third);
        const __m128i formed = _mm_and_si128(
            _mm_cmpeq_epi16(_mm_and_si128(high, _mm_set1_epi16(short(0xF0C0))), _mm_set1_epi16(short(0xE080))),
            _mm_cmpeq_epi16(_mm_and_si128(low, _mm_set1_epi16(0x00C0)), _mm_set1_epi16(0x0080)));
        const __m128i code = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(high, _mm_set1_epi16(0x0F00)), 4),
                                                       _mm_slli_epi16(_mm_and_si128(high, _mm_set1_epi16(0x003F)), 6)),
                                          _mm_and_si128(low, _mm_set1_epi16(0x003F)));
        const __m128i overlong = _mm_cmpeq_epi16(_mm_subs_epu16(code, _mm_set1_epi16(0x07FF)), _mm_setzero_si128());
        const __m128i surrogate =
            _mm_cmpeq_epi16(_mm_and_si128(code, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
        const __m128i good = _mm_andnot_si128(_mm_or_si128(overlong, surrogate), formed);
        if ((_mm_movemask_epi8(good) & 0xFF) != 0xFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), code);
        out += 4;
        in += 12;
    }
    return in;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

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

QString decodeUtf8(QByteArrayView bytes, bool& valid)
{
    // One pass that decodes and checks at once, with the three-byte sequences of Japanese
    // text (four at a time where the processor can) and runs of ASCII taken on a short path.
    // A full catalogue's texts decode so in about a sixth of the instructions that Qt's
    // QByteArrayView::isValidUtf8 and QString::fromUtf8 take. What it takes for valid is what
    // isValidUtf8 takes, which checks the rest of the file.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    // Decoded on the stack first (UTF-16 never needs more units than UTF-8 bytes), so that
    // the text takes no more memory than its units: Japanese takes a third of its bytes'
    // room less, and a catalogue's worth of texts lives as long as the program.
    QVarLengthArray<char16_t, 1024> units(bytes.size());
    char16_t* out = units.data();
    char16_t* const begin = out;
    while (in < end) {
        if (end - in >= 8) {
            quint64 word;
            std::memcpy(&word, in, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int index = 0; index < 8; ++index)
                    out[index] = in[index];
                in += 8;
                out += 8;
                continue;
            }
        }
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
            continue;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char* const runStart = in;
#ifdef PVD_SSSE3_DECODER
            if (hasSsse3())
                in = decodeThreeByteRuns(in, end, out);
#endif
            // Two at a time while eight bytes are left to load, then one at a time.
            while (end - in >= 8) {
                quint64 word;
                std::memcpy(&word, in, sizeof word);
                word = qFromLittleEndian(word);
                const char16_t first = threeByteCharacter(word);
                const char16_t second = threeByteCharacter(word >> 24);
                if (first == 0 || second == 0)
                    break;
                out[0] = first;
                out[1] = second;
                out += 2;
                in += 6;
            }
            while (end - in >= 3) {
                const char16_t character =
                    threeByteCharacter(quint32(in[0]) | quint32(in[1]) << 8 | quint32(in[2]) << 16);
                if (character == 0)
                    break;
                *out++ = character;
                in += 3;
            }
            if (in != runStart)
                continue;
        }
        const qsizetype left = end - in;
        // The rest strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            valid = false;
            return QString::fromUtf8(bytes);
        }
        bool whole = left >= length && in[1] >= low && in[1] <= high;
        for (int next = 2; whole && next < length; ++next)
            whole = (in[next] & 0xC0) == 0x80;
        if (!whole) {
            valid = false;
            return QString::fromUtf8(bytes);
        }
        char32_t code = lead & (0x7F >> length);
        for (int next = 1; next < length; ++next)
            code = code << 6 | (in[next] & 0x3F);
        if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = char16_t(code);
        }
        in += length;
    }
    return QString(reinterpret_cast<const QChar*>(begin), out - begin);
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8) {
        bool valid = true;
        return decodeUtf8(bytes, valid);
    }
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        const auto order = encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(order, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local const Converter toUtf8("UTF-8", shiftJisName);
    if (!toUtf8.valid())
        return QString::fromLatin1(bytes);
    const auto utf8 = convert(toUtf8.handle(), bytes, true, "\xEF\xBF\xBD");
    return QString::fromUtf8(*utf8);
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
    thread_local const Converter toShiftJis(shiftJisName, "UTF-8");
    if (!toShiftJis.valid())
        return std::nullopt;
    return convert(toShiftJis.handle(), utf8, false, {});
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
    // Most values are short enough for a count that needs no table.
    if (text.size() <= maxBytes / 3 || lengthBound(text) <= maxBytes)
        return text.size();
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
