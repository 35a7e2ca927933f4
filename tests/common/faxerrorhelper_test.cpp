#include "common/faxerrorhelper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

// The store is process-wide, so this must run before any other test sets it.
TEST(FaxErrorHelper, A_EmptyBeforeAnyFailure) {
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 0);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "");
}

TEST(FaxErrorHelper, DetailJoinsWithNewlineOnlyWhenPresent) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "msg", "");
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "msg");
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SENDCMD, "msg", "more");
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "msg\nmore");
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 10);
}

TEST(FaxErrorHelper, ResourceMessageAndException) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, 1379u, "d");
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "\nd");
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION,
                                 std::runtime_error(std::string(300, 'x')));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), std::string(255, 'x'));
}

TEST(FaxErrorHelper, SystemTextOrUnknown) {
    errno = ENOENT;
    FaxErrorHelper::setSystemException();
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "unknow error");

    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "m", "kept");
    errno = 99999;
    FaxErrorHelper::setSystemException();
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "unknow error\nkept");
}
