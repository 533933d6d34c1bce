#include "ui/text_bridge.h"

#include "store/cp1250.h"

#include <QStringView>

#include <array>

namespace vornik::ui {

namespace {

// The code page both ways, read off store::UnicodeOfCp1250 once, so that a text crosses with one lookup per
// character: the lists decode a row at every paint, and the fields encode at every keystroke.
struct Cp1250Tables {
    std::array<char16_t, 256> unicodeOfByte{};
    // The byte of every character up to the highest that the code page holds (U+2122); 0 for a character
    // above U+007F that it does not hold, as no such character is byte 0.
    std::array<unsigned char, 0x2123> byteOfUnicode{};

    Cp1250Tables() {
        for (int byte = 0; byte < 256; ++byte) {
            const char32_t unicode = store::UnicodeOfCp1250(static_cast<unsigned char>(byte));
            unicodeOfByte[byte] = static_cast<char16_t>(unicode);
            byteOfUnicode[unicode] = static_cast<unsigned char>(byte);
        }
    }

    // Whether the code page holds the UTF-16 code unit `unit` as a character of its own; never a surrogate.
    bool Holds(char16_t unit) const noexcept {
        return unit < 0x80 || (unit < byteOfUnicode.size() && byteOfUnicode[unit] != 0);
    }
};

const Cp1250Tables& Tables() {
    static const Cp1250Tables tables;
    return tables;
}

// `text` as store bytes, every LF as CR LF when `crlf`. A character the code page cannot hold (a surrogate
// pair being one character) becomes one "?".
std::string Encode(QStringView text, bool crlf) {
    const Cp1250Tables& tables = Tables();
    const char16_t* in = text.utf16();
    const char16_t* const end = in + text.size();
    std::size_t size = static_cast<std::size_t>(text.size());
    if (crlf) size += static_cast<std::size_t>(text.count(u'\n'));
    std::string bytes(size, '\0');
    char* out = bytes.data();
    while (in != end) {
        const char16_t unit = *in++;
        if (unit < 0x80) {
            if (crlf && unit == u'\n') *out++ = '\r';
            *out++ = static_cast<char>(unit);
        } else if (tables.Holds(unit)) {
            *out++ = static_cast<char>(tables.byteOfUnicode[unit]);
        } else {
            if (QChar::isHighSurrogate(unit) && in != end && QChar::isLowSurrogate(*in)) ++in;
            *out++ = '?';
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

}  // namespace

QString ToUi(std::string_view bytes) {
    if (bytes.empty()) return {};
    const auto& table = Tables().unicodeOfByte;
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) *out++ = table[static_cast<unsigned char>(c)];
    return text;
}

std::string ToStore(const QString& text) { return Encode(text, false); }

QString Representable(const QString& text) {
    const Cp1250Tables& tables = Tables();
    const char16_t* const units = QStringView(text).utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && tables.Holds(units[i])) ++i;
    if (i == size) return text;
    QString out = text.left(i);
    out.reserve(size);
    while (i < size) {
        const char16_t unit = units[i++];
        if (tables.Holds(unit)) {
            out += QChar(unit);
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i < size && QChar::isLowSurrogate(units[i])) ++i;
        out += u'?';
    }
    return out;
}

std::string MultiLineToStore(const QString& text) { return Encode(text, true); }

int StoredLength(const QString& text) { return static_cast<int>(text.size() + text.count(QLatin1Char('\n'))); }

}  // namespace vornik::ui
