/*
 * Checks that RunIsolated brings back whatever its callable ends with in the child process: the
 * returned string, the message of a thrown DbError or, when a signal kills the child, a DbError
 * with the text given as second argument.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "dbupgrade/db_error.h"
#include "dbupgrade/isolated_call.h"

namespace {

using dbupgrade::RunIsolated;

TEST(RunIsolated, CarriesResultsErrorsAndCrashesBack) {
    // More than a pipe holds at once: the parent reads while the child writes.
    const std::string big(3 << 20, 'q');
    EXPECT_EQ(RunIsolated([&] { return big; }, "crashed"), big);
    EXPECT_EQ(RunIsolated([] { return std::string(); }, "crashed"), "");

    try {
        RunIsolated([]() -> std::string { throw dbupgrade::DbError("bad page"); }, "crashed");
        ADD_FAILURE() << "no error";
    } catch (const dbupgrade::DbError& error) {
        EXPECT_STREQ(error.what(), "bad page");
    }
    try {
        RunIsolated(
            []() -> std::string {
                // The signal ends the child alone, so the test goes on to catch the error; the
                // return only satisfies the lambda's type.
                std::raise(SIGSEGV);
                return "unreached";
            },
            "the store is damaged");
        ADD_FAILURE() << "no error";
    } catch (const dbupgrade::DbError& error) {
        EXPECT_STREQ(error.what(), "the store is damaged");
    }
}

}  // namespace
