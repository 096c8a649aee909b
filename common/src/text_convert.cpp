#include "zelvo/text_convert.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <algorithm>

namespace zelvo {
namespace {

// Stateless: every call is a whole text, so a sequence cut at its end is malformed, not
// kept for a next call. ConvertInitialBom: a leading U+FEFF is text like any other
// (Qt would drop it otherwise, and a profile file's BOM is handled by its reader).
constexpr auto kFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// wchar_t holds UTF-32 code units in the machine's byte order.
static_assert(sizeof(wchar_t) == sizeof(char32_t));
constexpr auto kUtf32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringConverter::Utf32LE
                                                                      : QStringConverter::Utf32BE;

QByteArrayView Bytes(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

QString DecodeUtf8(std::string_view text) {
    QStringDecoder decoder(QStringConverter::Utf8, kFlags);
    return decoder.decode(Bytes(text));
}

std::string EncodeUtf8(QStringView text) {
    QStringEncoder encoder(QStringConverter::Utf8, kFlags);
    std::string out(static_cast<size_t>(encoder.requiredSpace(text.size())), '\0');
    const char* end = encoder.appendToBuffer(out.data(), text);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    QStringDecoder decoder(QStringConverter::Utf8, kFlags);
    std::u16string out(static_cast<size_t>(decoder.requiredSpace(Bytes(text).size())), u'\0');
    auto* begin = reinterpret_cast<QChar*>(out.data());
    const QChar* end = decoder.appendToBuffer(begin, Bytes(text));
    out.resize(static_cast<size_t>(end - begin));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return EncodeUtf8(QStringView(text.data(), static_cast<qsizetype>(text.size())));
}

std::wstring Utf8ToWide(std::string_view text) {
    return DecodeUtf8(text).toStdWString();
}

std::string WideToUtf8(std::wstring_view text) {
    // Qt's UTF-32 decoder splits a value past U+10FFFF into a wrong pair of surrogates, so
    // those are replaced here; a lone surrogate is replaced by the encoder.
    std::u32string valid(text.size(), U'\0');
    std::transform(text.begin(), text.end(), valid.begin(), [](wchar_t c) {
        const auto cp = static_cast<char32_t>(c);
        return cp > 0x10FFFF ? char32_t{0xFFFD} : cp;
    });
    QStringDecoder decoder(kUtf32, kFlags);
    const QString decoded =
        decoder.decode(QByteArrayView(reinterpret_cast<const char*>(valid.data()),
                                      static_cast<qsizetype>(valid.size() * sizeof(char32_t))));
    return EncodeUtf8(decoded);
}

std::string ReplaceControlCharacters(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8. Both bytes become one replacement, so the
        // text can get shorter.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            out += replacement;
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += replacement;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace zelvo
