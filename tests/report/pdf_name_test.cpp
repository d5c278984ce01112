/*
 * Checks how PdfFileName builds a file name from title, customer and date, joined by " - " and
 * ending in .pdf. Title and customer go in as Windows-1252 and the name comes out as UTF-8, with
 * characters that file names refuse replaced and long parts cut. PdfCustomerName chooses between
 * the firm and the person, and DefaultPdfPath puts the finished name in a folder.
 */
#include "report/pdf_name.h"

#include <gtest/gtest.h>

#include "platform/cp1252.h"

using namespace korvant::report;
using korvant::controls::MakePackedDate;
using korvant::platform::utf8ToCp1252;

namespace {
const auto kDate = MakePackedDate(18, 12, 2026);
}

TEST(PdfName, NamesFromTitleCustomerAndDate) {
    struct Case {
        const char* title;     // UTF-8 here, Windows-1252 to the function
        const char* customer;  // UTF-8 here
        const char* expected;  // UTF-8
    } cases[] = {
        {"Tilbud - Leasing", "Nordmann Bil AS",
         "Tilbud - Leasing - Nordmann Bil AS - 2026-12-18.pdf"},
        {"Forløp - Lån", "Kåre Ærlig-Østby", "Forløp - Lån - Kåre Ærlig-Østby - 2026-12-18.pdf"},
        {"Tilbud - Lån", "", "Tilbud - Lån - 2026-12-18.pdf"},
        {"Tilbud - Lån", "  \t ", "Tilbud - Lån - 2026-12-18.pdf"},
        {"", "Kari", "Utskrift - Kari - 2026-12-18.pdf"},
        // Separators of paths and what Windows shares refuse.
        {"Tilbud", "Bil/Båt AS", "Tilbud - Bil_Båt AS - 2026-12-18.pdf"},
        {"Tilbud", "a\\b:c*d?e\"f<g>h|i", "Tilbud - a_b_c_d_e_f_g_h_i - 2026-12-18.pdf"},
        {"Tilbud", "../../etc/passwd", "Tilbud - _.._etc_passwd - 2026-12-18.pdf"},
        // Hidden-file dots and blanks at the ends go; control characters separate words.
        {"Tilbud", "...skjult", "Tilbud - skjult - 2026-12-18.pdf"},
        {"Tilbud", " Firma AS. ", "Tilbud - Firma AS - 2026-12-18.pdf"},
        {"Tilbud", "Firma AS\r\nOla  Nordmann", "Tilbud - Firma AS Ola Nordmann - 2026-12-18.pdf"},
        {"Tilbud", "€ Euro", "Tilbud - € Euro - 2026-12-18.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfFileName(utf8ToCp1252(c.title), utf8ToCp1252(c.customer), kDate), c.expected)
            << c.customer;
}

TEST(PdfName, NulAndUndefinedBytesNeverReachTheName) {
    // The explicit length 8 keeps the NUL, where a plain literal would end at "Ola". Windows-1252
    // leaves 0x81 and 0x9D undefined, and the pair turns into one blank.
    const std::string customer = std::string("Ola\0Nord", 8) + "\x81\x9D" + "mann";
    const std::string name = PdfFileName("Tilbud", customer, kDate);
    EXPECT_EQ(name, "Tilbud - Ola Nord mann - 2026-12-18.pdf");
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(PdfName, LongPartsAreCutOnCharacterBoundaries) {
    // 'ø' takes two bytes in UTF-8: 81 of them are 162 bytes, cut to 80.
    const std::string name = PdfFileName("Tilbud", std::string(81, '\xF8'), kDate);
    std::string expected = "Tilbud - ";
    for (int i = 0; i < 40; ++i) expected += "ø";
    EXPECT_EQ(name, expected + " - 2026-12-18.pdf");
    // A cut that ends on a blank leaves no blank before the separator.
    const std::string words = PdfFileName("Tilbud", std::string(79, 'x') + " yyyy", kDate);
    // The first 80 bytes are the 79 letters and the blank, which is then dropped, so 79 letters
    // remain.
    EXPECT_EQ(words, "Tilbud - " + std::string(79, 'x') + " - 2026-12-18.pdf");
    // The euro sign takes three bytes in UTF-8, so each input would grow to 900 bytes. The whole
    // name must still fit in 255, the usual limit for a file name on Linux.
    EXPECT_LE(PdfFileName(std::string(300, '\x80'), std::string(300, '\x80'), kDate).size(), 255u);
}

TEST(PdfName, DateSortsAndAnInvalidDateIsLeftOut) {
    EXPECT_EQ(PdfFileName("Tilbud", "Kari", MakePackedDate(1, 2, 2027)),
              "Tilbud - Kari - 2027-02-01.pdf");
    // A packed date of 0 drops its separator too, so no stray " - " stands before .pdf.
    EXPECT_EQ(PdfFileName("Tilbud", "Kari", 0), "Tilbud - Kari.pdf");
}

// The flag true means a private customer. A blank firm falls back to the person's name, but an
// empty private name stays empty and does not fall back to the firm.
TEST(PdfName, CustomerIsTheFirmForABusinessAndTheNameForAPrivateCustomer) {
    EXPECT_EQ(PdfCustomerName(true, "Firma AS", "Kari Nordmann"), "Kari Nordmann");
    EXPECT_EQ(PdfCustomerName(false, "Firma AS", "Kari Nordmann"), "Firma AS");
    EXPECT_EQ(PdfCustomerName(false, "  ", "Kari Nordmann"), "Kari Nordmann");
    EXPECT_EQ(PdfCustomerName(true, "Firma AS", ""), "");
}

TEST(PdfName, DefaultPathIsInTheGivenFolder) {
    EXPECT_EQ(DefaultPdfPath("/data/Korvant", "Tilbud - Leasing", "Kari", kDate),
              std::filesystem::path("/data/Korvant/Tilbud - Leasing - Kari - 2026-12-18.pdf"));
    // The customer can never lead the file out of the folder.
    EXPECT_EQ(DefaultPdfPath("/data", "Tilbud", "/../x", kDate).parent_path(),
              std::filesystem::path("/data"));
}
