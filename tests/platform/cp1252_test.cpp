#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace korvant::platform;
using korvant::operator""_cp1252;

TEST(Cp1252, NorwegianLettersAndEuroRoundTrip) {
    const std::string utf8 = "Pris på objekt: 100 € – Ærlig, Øst, Åse";
    const std::string bytes = utf8ToCp1252(utf8);
    EXPECT_EQ(bytes.find('\xE5'), 6u);                 // "å" is one byte 0xE5
    EXPECT_NE(bytes.find('\x80'), std::string::npos);  // euro sign
    EXPECT_NE(bytes.find('\x96'), std::string::npos);  // en dash
    EXPECT_EQ(cp1252ToUtf8(bytes), utf8);
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UnmappableAndMalformedInput) {
    EXPECT_EQ(utf8ToCp1252("a\u4E2Db"), "a?b");  // CJK has no byte
    EXPECT_EQ(utf8ToCp1252("a\u4E2Db", '_'), "a_b");
    EXPECT_EQ(utf8ToCp1252("\xE5rsak"), "\xE5rsak");          // already Windows-1252: kept
    EXPECT_EQ(utf8ToCp1252("\xC3"), "\xC3");                  // truncated sequence
    EXPECT_EQ(utf8ToCp1252("\xED\xA0\x80"), "\xED\xA0\x80");  // surrogate is not UTF-8
    EXPECT_EQ(unicodeToCp1252(0x2022), 0x95);
    EXPECT_EQ(cp1252ToUnicode(0x95), char32_t(0x2022));
}

// Literals of the code are converted while compiling; the bytes are those of the code page.
TEST(Cp1252, LiteralsBecomeWindows1252Bytes) {
    static_assert(std::string_view("Øre"_cp1252) == "\xD8re");
    EXPECT_STREQ("Beløp på år"_cp1252, "Bel\xF8p p\xE5 \xE5r");
    EXPECT_STREQ("ÆØÅ æøå € – • Š"_cp1252, "\xC6\xD8\xC5 \xE6\xF8\xE5 \x80 \x96 \x95 \x8A");
    EXPECT_STREQ("linje 1\r\nlinje 2"_cp1252, "linje 1\r\nlinje 2");
    EXPECT_EQ(std::string("Trykk på F5"_cp1252), utf8ToCp1252("Trykk på F5"));
}
