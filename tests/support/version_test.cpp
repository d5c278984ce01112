// The program's version information.
#include "support/version.h"

#include "korvant_version.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

using namespace korvant::support;
using namespace korvant::support::test;

TEST(VersionInfo, ProductVersionNormalisation) {
    struct Case {
        const char* product;
        const char* file;
        const char* expected;
    } cases[] = {
        {"", "2.3.1.15", "2.31"},
        {"1.0.0.0", "2.3.1.15", "2.31"},
        {"  ", "2.3.1.15", "2.31"},
        {"2.310", "2.3.1.15", "2.31"},
        {"2.300", "2.3.1.15", "2.30"},
        {"2.x", "2.3.1.15", "2.31"},
        {"2.x", "2.12.0.4", "2.12"},
        {"2.X", "2.3.1.15", "2.31"},
        {" 2.45 ", "9.9.9.9", "2.45"},
        {"1.0.3.0", "1.0.3.0", "1.0.3.0"},
        {"", "", "."},
        {"2.3100", "2.3.1.15", "2.31"},
        {"", "2.3.10.1", "2.31"},  // 2.310 from the file version, then trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVersionInfo::NormalizeProductVersion(c.product, c.file), c.expected)
            << "'" << c.product << "' with " << c.file;
}

TEST(VersionInfo, FromTheCompiledRecordAndTheProgramFile) {
    TFakeProcess proc;
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    // Months count from zero here, so 2 is March.
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 10;
    const timespec times[2] = {{::timegm(&tm), 0}, {::timegm(&tm), 0}};
    // The file time must be set before the TVersionInfo below is built. The time is made with
    // timegm because the fake process runs in UTC.
    ASSERT_EQ(::utimensat(AT_FDCWD, proc.ProgramFile.c_str(), times, 0), 0);
    TVersionInfo v;
    EXPECT_EQ(v.Language, 0x0414);
    EXPECT_EQ(v.CodePage, 1252);
    EXPECT_EQ(v.CompanyName, korvant::version::CompanyName);
    EXPECT_EQ(v.ProductName, korvant::version::ProductName);
    EXPECT_EQ(v.FileVersion, korvant::version::FileVersion);
    // Passed through the same normalisation, so the test holds whatever version the program is
    // built with.
    EXPECT_EQ(v.ProductVersion, TVersionInfo::NormalizeProductVersion(
                                    korvant::version::ProductVersion, v.FileVersion));
    ASSERT_TRUE(v.FileDate.has_value());
    EXPECT_EQ(*v.FileDate, std::chrono::year(2024) / 3 / 7);
    EXPECT_EQ(v.FileDateText, std::string("07.03.2024  -  ") + korvant::version::FileVersion);

    // The path names no file. The date is then absent, and the text is the version alone, without
    // the separator.
    proc.ProgramFile = proc.Root() / "borte";
    TVersionInfo missing;
    EXPECT_FALSE(missing.FileDate.has_value());
    EXPECT_EQ(missing.FileDateText, korvant::version::FileVersion);
}
