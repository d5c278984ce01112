/*
 * Lists the dynamic symbols of the built library with nm and compares them with a fixed set, so an
 * export added or lost by accident fails the test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(ApiExportsTest, LibraryExportsExactlyTheThirteenFunctions) {
    const std::string command =
        std::string("nm -D --defined-only '") + KORVANT_BINARY_DIR "/engine/libleasing.so' 2>&1";
    // The deleter closes the pipe on every way out, also when an assertion returns early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> symbols;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get())) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        // Lines with fewer than three fields are passed over.
        if (fields >> address >> type >> name) symbols.insert(name);
    }
    const std::set<std::string> expected = {
        "LeasInitialize", "LeasInput",      "LeasGetResult", "LeasTerminate", "LeasGetError",
        "LeasGetVersion", "LaanInitialize", "LaanInput",     "LaanGetResult", "LaanTerminate",
        "LaanGetError",   "LaanGetVersion", "Compare"};
    EXPECT_EQ(symbols, expected);
}

}  // namespace
