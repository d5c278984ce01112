#include "platform/qt/qt_text.h"

#include "platform/cp1252.h"

namespace korvant::platform {

QString FromCp1252(std::string_view cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (char c : cp1252) {
        const char32_t u = cp1252ToUnicode(static_cast<unsigned char>(c));
        out.append(QChar(static_cast<char16_t>(u)));
    }
    return out;
}

std::string ToCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        if (ch.isLowSurrogate()) continue;  // one "?" for a character outside the BMP
        const int b = unicodeToCp1252(ch.unicode());
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

}  // namespace korvant::platform
