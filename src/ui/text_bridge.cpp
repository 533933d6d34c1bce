#include "ui/text_bridge.h"

#include "store/cp1250.h"

#include <QList>
#include <QStringView>

namespace vornik::ui {

QString ToUi(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) text.append(QChar(static_cast<char16_t>(store::UnicodeOfCp1250(static_cast<unsigned char>(c)))));
    return text;
}

std::string ToStore(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (char32_t cp : text.toUcs4()) bytes += static_cast<char>(store::Cp1250OfUnicode(cp).value_or('?'));
    return bytes;
}

QString Representable(const QString& text) {
    bool clean = true;
    for (QChar c : text) {
        if (c.isSurrogate() || !store::Cp1250OfUnicode(c.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean) return text;
    QString out;
    for (char32_t cp : text.toUcs4()) {
        out += store::Cp1250OfUnicode(cp) ? QString::fromUcs4(&cp, 1) : QStringLiteral("?");
    }
    return out;
}

std::string MultiLineToStore(const QString& text) {
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ToStore(crlf);
}

int StoredLength(const QString& text) { return static_cast<int>(text.size() + text.count(QLatin1Char('\n'))); }

}  // namespace vornik::ui
