/*
 * Checks the error texts and version numbers that the two calculations hand out, against fixed
 * Norwegian texts and figures. A code is looked for in the calculation's own table, then in the
 * core's, and otherwise gets a numbered fallback text. The version tests feed the result of the
 * normalising function into the one that makes the number, as the exports are expected to do.
 */
#include "engine/errors.h"
#include "engine/version.h"
#include "leasing.h"
#include "leasing_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvant::engine {
namespace {

// The 'Z' filling shows up in the returned text if the call writes no terminator where it should.
// The capacity does not count the terminator, so with this buffer it may be 255 at most.
std::string leas(int16_t code, int32_t capacity = 200) {
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    LeasGetError(code, buffer, capacity);
    return buffer;
}

std::string laan(int16_t code, int32_t capacity = 200) {
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    LaanGetError(code, buffer, capacity);
    return buffer;
}

TEST(ApiErrorsTest, OwnTablesComeFirstThenTheCoreTable) {
    EXPECT_EQ(leas(0), "Ok");
    EXPECT_EQ(laan(0), "Ok");
    // A hex escape takes in all hex digits that follow it, so these literals work only because the
    // next character, here a space, is not one.
    EXPECT_EQ(leas(1), "Pris p\xE5 objekt er ikke gitt");
    EXPECT_EQ(laan(1), "L\xE5nebel\xF8p er ikke gitt");
    EXPECT_EQ(leas(9), "Kj\xF8pspris for leasingobjekt er ikke gitt");
    EXPECT_EQ(laan(9), "Objektets pris er ikke gitt");
    EXPECT_EQ(leas(10), "Gjenkj\xF8psverdi er satt st\xF8rre en beregnet leasingbel\xF8p");
    EXPECT_EQ(laan(10), "Innfrielsesbel\xF8p er satt st\xF8rre enn l\xE5nebel\xF8p");
    EXPECT_EQ(leas(4), "Startdato ikke gitt");
    EXPECT_EQ(laan(4), "Utbetalingsdato for l\xE5n ikke gitt");
    EXPECT_EQ(leas(-1), "Ukjent feil oppst\xE5tt ved beregning");
    EXPECT_EQ(laan(-1), "Ukjent feil oppst\xE5tt ved beregning");
    // 8 is only in the loan table.
    EXPECT_EQ(leas(8), "Feil nr. 8");
    EXPECT_EQ(laan(8), "Kan ikke sammenligne forl\xF8p dersom ikke startdato er i samsvar");
    // The core's texts for codes the own tables do not have.
    EXPECT_EQ(leas(117), "Feil l\xE5netype!");
    EXPECT_EQ(laan(23), "Feil i terminlengde");
    EXPECT_EQ(leas(111),
              "L\xF8petid kan ikke v\xE6re kortere enn tidsrommet mellom utbetaling og forfall");
    EXPECT_EQ(laan(118), "L\xE5netype mangler");
    EXPECT_EQ(leas(999), "Feil nr. 999");
    // The fallback text shows the 16-bit code as unsigned: -2 becomes 65536 - 2 = 65534. Code -1
    // escapes this because it has a text of its own.
    EXPECT_EQ(laan(-2), "Feil nr. 65534");
    EXPECT_EQ(leas(-32768), "Feil nr. 32768");
    // Core codes 1, 2 and 4 are hidden behind the calculations' own texts.
    EXPECT_EQ(CoreErrorText(1), "Siste innbetaling blir negativ");
    EXPECT_NE(leas(1), CoreErrorText(1));
    EXPECT_EQ(CoreErrorText(5), "");
}

TEST(ApiErrorsTest, TextLeavesAsWindows1252) {
    char buffer[64] = {};
    LeasGetError(1, buffer, sizeof buffer - 1);
    ASSERT_STREQ(buffer, "Pris p\xE5 objekt er ikke gitt");
    // Plain char may be signed, where 0xE5 would read as -27 and never equal 229, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(buffer[6]), 0xE5);
    // Both are 27 bytes long, so the special letter takes one byte; in UTF-8 it would take two and
    // give 28.
    EXPECT_EQ(std::strlen(buffer), std::strlen("Pris pa objekt er ikke gitt"));
}

TEST(ApiErrorsTest, CapacityCutsAndBadBuffersAreHarmless) {
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    LeasGetError(3, buffer, 5);
    EXPECT_STREQ(buffer, "Rente");
    // Five letters and the terminator fill indexes 0 to 5, so index 6 is the first byte that must
    // stay as it was.
    EXPECT_EQ(buffer[6], 'Z');
    std::memset(buffer, 'Z', sizeof buffer);
    LaanGetError(3, buffer, 0);
    // Capacity 0 leaves room for no letter, yet the terminator is still written.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'Z');
    std::memset(buffer, 'Z', sizeof buffer);
    LeasGetError(3, buffer, -1);  // nonsense capacity: nothing is written
    EXPECT_EQ(buffer[0], 'Z');
    LeasGetError(3, nullptr, 100);
    LaanGetError(3, nullptr, 100);
}

TEST(ApiVersionTest, ProductVersionGivesTheNumber) {
    EXPECT_EQ(LeasGetVersion(), 100);
    EXPECT_EQ(LaanGetVersion(), 100);
    // The number is the library's own record, not the program's project version.
    EXPECT_STREQ(version::OriginalFilename, "libleasing.so");
    EXPECT_EQ(LeasGetVersion(), VersionNumber(NormaliseProductVersion(version::ProductVersion,
                                                                      version::FileVersion)));
}

TEST(ApiVersionTest, Normalisation) {
    struct Case {
        const char* product;
        const char* file;
        const char* normalised;
        uint16_t number;
    } cases[] = {
        {"1.0.3.0", "1.0.3.0", "1.0.3.0", 100},
        {"  2.15  ", "2.1.5.0", "2.15", 215},
        {"", "3.2.5.0", "3.25", 325},
        {"1.0.0.0", "3.2.5.0", "3.25", 325},
        {"4.250", "4.2.5.0", "4.25", 425},
        {"4.2000", "4.2.5.0", "4.20", 420},
        {"5.xx", "5.1.7.0", "5.17", 517},
        {"5.XX.1", "5.12.7.0", "5.12", 512},
        {"12.34.5", "", "12.34.5", 1234},
        {"abc", "", "abc", 0},
        {"7", "", "7", 700},
        {"7.a9", "", "7.a9", 709},
    };
    for (const auto& c : cases) {
        const std::string n = NormaliseProductVersion(c.product, c.file);
        EXPECT_EQ(n, c.normalised) << c.product;
        EXPECT_EQ(VersionNumber(n), c.number) << c.product;
    }
    // Only the first ten characters count.
    EXPECT_EQ(VersionNumber("1234567.89"), 1234567 * 100 % 65536 + 89);
    // The lone 9 counts as 90, and 1234567890 cut to 16 bits is 722.
    EXPECT_EQ(VersionNumber("12345678.9"), static_cast<uint16_t>(12345678LL * 100 + 90));
}

}  // namespace
}  // namespace korvant::engine
