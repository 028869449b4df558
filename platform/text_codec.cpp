#include "platform/text_codec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {
namespace {

constexpr const char* shiftJisName = "CP932";

// True for the first byte of a two-byte Shift-JIS (CP932) character.
bool isShiftJisLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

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

bool isAscii(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). Settings files
// are mostly ASCII and Japanese, so ASCII runs are skipped eight bytes at a time.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype index = 0;
    while (index < size) {
        if (index + 8 <= size) {
            quint64 word;
            std::memcpy(&word, data + index, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                index += 8;
                continue;
            }
        }
        const unsigned char lead = data[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (index + length > size || data[index + 1] < low || data[index + 1] > high)
            return false;
        for (int next = 2; next < length; ++next) {
            if ((data[index + next] & 0xC0) != 0x80)
                return false;
        }
        index += length;
    }
    return true;
}

} // namespace

TextEncoding detectEncoding(QByteArrayView bytes)
{
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::ShiftJis;
}

QString decodeValidUtf8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QString text(size, Qt::Uninitialized); // UTF-16 never needs more units than UTF-8 bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const begin = out;
    auto continuation = [&](qsizetype at) { return at < size ? char32_t(data[at] & 0x3F) : char32_t(0); };
    qsizetype index = 0;
    while (index < size) {
        const unsigned char lead = data[index];
        if (lead < 0x80) {
            *out++ = lead;
            index += 1;
        } else if (lead < 0xE0) {
            *out++ = char16_t(((lead & 0x1F) << 6) | continuation(index + 1));
            index += 2;
        } else if (lead < 0xF0) {
            *out++ = char16_t(((lead & 0x0F) << 12) | (continuation(index + 1) << 6) | continuation(index + 2));
            index += 3;
        } else {
            const char32_t code = ((lead & 0x07) << 18) | (continuation(index + 1) << 12)
                                | (continuation(index + 2) << 6) | continuation(index + 3);
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
            index += 4;
        }
    }
    text.truncate(out - begin);
    return text;
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes);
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
    const QByteArray utf8 = text.toUtf8();
    if (encoding == TextEncoding::Utf8 || isAscii(utf8))
        return utf8;
    thread_local const Converter toShiftJis(shiftJisName, "UTF-8");
    if (!toShiftJis.valid())
        return std::nullopt;
    return convert(toShiftJis.handle(), utf8, false, {});
}

qsizetype wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxBytes, TextEncoding encoding)
{
    if (bytes.size() <= maxBytes)
        return bytes.size();
    if (encoding == TextEncoding::Utf8) {
        // Step back over continuation bytes so that the cut falls before a lead byte.
        qsizetype cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        return cut;
    }
    // Shift-JIS trail bytes overlap ASCII, so only a walk from the start finds the boundaries.
    qsizetype position = 0;
    while (position < maxBytes) {
        const qsizetype width = isShiftJisLeadByte(static_cast<unsigned char>(bytes[position])) ? 2 : 1;
        if (position + width > maxBytes)
            break;
        position += width;
    }
    return position;
}

} // namespace platform
