// Checks an exception's type and message in one line:
//   EXPECT_THROW_MSG(ini.Save(), EIniCreateError, "Cannot create file a.ini");
//   EXPECT_THROW_HAS(zip.ExtractEntry(0, out, "x"), EZip, "passord");
// The statement must throw the type (or one derived from it; the types derive from
// std::exception) with exactly that message, or, for _HAS, a message containing the text. ASSERT_ forms end the test on failure.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <gtest/gtest.h>

namespace korvant::test {

template <class E, class F>
::testing::AssertionResult ThrowsWithMessage(F&& statement, std::string_view expected, bool whole,
                                             const char* text, const char* type) {
    const char* how = whole ? "" : "containing ";
    try {
        statement();
    } catch (const std::exception& e) {
        if constexpr (!std::is_same_v<E, std::exception>) {
            if (dynamic_cast<const E*>(&e) == nullptr)
                return ::testing::AssertionFailure()
                       << text << " threw " << typeid(e).name() << " \"" << e.what()
                       << "\", expected " << type;
        }
        const std::string what = e.what();
        if (whole ? what == expected : what.find(expected) != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << text << " threw " << type << " \"" << what << "\", expected a message " << how
               << "\"" << expected << "\"";
    } catch (...) {
        return ::testing::AssertionFailure() << text << " threw something that is no exception, "
                                             << "expected " << type;
    }
    return ::testing::AssertionFailure() << text << " threw nothing, expected " << type;
}

}  // namespace korvant::test

#define KORVANT_THROWS_(statement, type, message, whole) \
    ::korvant::test::ThrowsWithMessage<type>([&] { statement; }, message, whole, #statement, #type)

#define EXPECT_THROW_MSG(statement, type, message) \
    EXPECT_TRUE(KORVANT_THROWS_(statement, type, message, true))
#define ASSERT_THROW_MSG(statement, type, message) \
    ASSERT_TRUE(KORVANT_THROWS_(statement, type, message, true))
#define EXPECT_THROW_HAS(statement, type, part) \
    EXPECT_TRUE(KORVANT_THROWS_(statement, type, part, false))
#define ASSERT_THROW_HAS(statement, type, part) \
    ASSERT_TRUE(KORVANT_THROWS_(statement, type, part, false))
