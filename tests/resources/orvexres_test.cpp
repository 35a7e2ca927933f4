#include <gtest/gtest.h>

#include "platform/resourcechain.h"

TEST(ResourceChain, LoadsOrvexResByName) {
    EXPECT_FALSE(fax::platform::resourceLibraryPath().empty());
    EXPECT_TRUE(fax::platform::hasString(1379));
    EXPECT_FALSE(fax::platform::loadString(1379).empty());
}

TEST(ResourceChain, UnknownIdIsEmpty) {
    EXPECT_FALSE(fax::platform::hasString(65000));
    EXPECT_EQ(fax::platform::loadString(65000), "");
}
