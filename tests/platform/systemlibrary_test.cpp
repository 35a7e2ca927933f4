// Libraries opened on first use: a table of their functions is whole or absent, and when absent
// the reason names what is missing, for the error the user sees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/systemlibrary.h"

namespace {

using fax::platform::LibraryFunctions;
using fax::platform::SystemLibrary;

// The table under test. Both members have the same type, so the compiler would not notice if they
// were filled the wrong way round.
struct MathTable {
    double (*cos)(double);
    double (*sqrt)(double);
};

struct LoadCase {
    const char* name;
    const char* soname;
    const char* sqrtName;     // the second function asked for
    const char* failurePart;  // in the reason; null: the table is whole
};

// In the missing function row cos is found before the second lookup fails, so a half-filled table
// exists for a moment and must not be handed out. The row without a name must give a reason rather
// than crash.
const LoadCase kLoadCases[] = {
    {"Whole", "libm.so.6", "sqrt", nullptr},
    {"MissingLibrary", "libfax-no-such-library.so.9", "sqrt", "libfax-no-such-library.so.9"},
    {"MissingFunction", "libm.so.6", "fax_no_such_function",
     "libm.so.6 has no function fax_no_such_function"},
    {"NoName", nullptr, "sqrt", "cannot be loaded"},
};

class LibraryFunctionsTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LibraryFunctionsTest, TableIsWholeOrAbsentWithItsReason) {
    const LoadCase& row = GetParam();
    // The callback fills the table and returns false at the first function that is not found, as
    // && then skips the rest.
    const LibraryFunctions<MathTable> functions(
        row.soname, [&](SystemLibrary& library, MathTable& fn) {
            return library.resolve("cos", fn.cos) && library.resolve(row.sqrtName, fn.sqrt);
        });
    if (!row.failurePart) {
        // An ASSERT, since the next lines call through the table.
        ASSERT_NE(functions.get(), nullptr) << functions.failure();
        // The two inputs also tell the functions apart: sqrt(0) would be 0 and not 1, and cos(16)
        // is not 4.
        EXPECT_EQ(functions.get()->sqrt(16.0), 4.0);
        EXPECT_EQ(functions.get()->cos(0.0), 1.0);
        EXPECT_EQ(functions.failure(), "");
        return;
    }
    EXPECT_EQ(functions.get(), nullptr);
    EXPECT_NE(functions.failure().find(row.failurePart), std::string::npos) << functions.failure();
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryFunctionsTest, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SystemLibrary, ReasonNamesTheFirstMissingFunctionOnly) {
    SystemLibrary library("libm.so.6");
    ASSERT_TRUE(library.isOpen()) << library.failure();
    double (*fn)(double) = nullptr;
    EXPECT_FALSE(library.resolve("fax_first_missing", fn));
    EXPECT_EQ(fn, nullptr);
    EXPECT_FALSE(library.resolve("fax_second_missing", fn));
    // A failed lookup does not spoil the library object. This success must not clear the reason
    // recorded earlier either, which the last check reads.
    EXPECT_TRUE(library.resolve("cos", fn));
    EXPECT_EQ(library.failure(), "libm.so.6 has no function fax_first_missing");
}

}  // namespace
