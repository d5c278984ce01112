/*
 * Runs the throw-checking macros on matching statements, which must pass, and on mismatches, whose
 * failures gtest-spi captures and compares with the expected text.
 */
#include "expect_throw.h"

#include <stdexcept>

#include <gtest/gtest-spi.h>

namespace {

struct EBase : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EDerived : EBase {
    using EBase::EBase;
};

// The thrown type is the most derived one, so tests naming a base rely on the dynamic_cast in
// ThrowsWithMessage.
void Throw(const char* message) { throw EDerived(message); }

TEST(ExpectThrowMsg, PassesOnTypeAndMessage) {
    EXPECT_THROW_MSG(Throw("Feil passord"), EDerived, "Feil passord");
    EXPECT_THROW_MSG(Throw("Feil passord"), EBase, "Feil passord");  // a base class catches it
    EXPECT_THROW_HAS(Throw("Kan ikke lese «a.rtf»"), EBase, "«a.rtf»");
    ASSERT_THROW_MSG(Throw(""), std::runtime_error, "");
}

TEST(ExpectThrowMsg, FailsOnEveryMismatch) {
    // The extra "!" fails only because the whole message is compared; the _HAS form would accept
    // it.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(Throw("Feil passord!"), EBase, "Feil passord"),
                            "expected a message \"Feil passord\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_HAS(Throw("abc"), EBase, "x"), "containing \"x\"");
    // The message matches, but the type is checked first and logic_error is no EBase.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw std::logic_error("x"), EBase, "x"),
                            "expected EBase");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG((void)0, EBase, "x"), "threw nothing");
    // An int misses the std::exception handler and lands in catch (...).
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw 5, EBase, "x"), "no exception");
    EXPECT_FATAL_FAILURE(ASSERT_THROW_MSG((void)0, EBase, "x"), "threw nothing");
}

}  // namespace
