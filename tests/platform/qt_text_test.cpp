#include "platform/qt/qt_text.h"

#include <gtest/gtest.h>

#include "platform/cp1252.h"

using namespace korvant::platform;
using korvant::operator""_cp1252;

TEST(QtText, Windows1252ToAndFromQString) {
    const std::string bytes = "Beløp på 100 € – Ærlig"_cp1252;
    const QString text = FromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Beløp på 100 € – Ærlig"));
    EXPECT_EQ(ToCp1252(text), bytes);
    // Every byte comes back, the five undefined ones included.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    // What the code page lacks becomes one "?", also outside the BMP.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u4E2Db\U0001F600c")), "a?b?c");
}
