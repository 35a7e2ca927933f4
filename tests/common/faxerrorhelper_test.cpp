/*
 * Drives the process-wide last-error store through its setters and reads the number and the
 * message back. The message is the main text, followed by a newline and the detail when there is
 * one. Some setters drop the detail of the error before and others leave it in place, so several
 * tests first store a known detail and then look for it. The state carries over from test to test,
 * so the tests after the first one set their own error before reading.
 */
#include "common/faxerrorhelper.h"

#include "common/faxtranslatemsg.h"
#include "resources/stringids.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
    // The number is replaced together with the text; FAX_FAILED_SENDCMD reads back as 10.
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 10);
}

TEST(FaxErrorHelper, ResourceMessageAndException) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SYSTEM_ERROR, "d");
    // The wording of the resource is left open: an empty text would give just "\nd", so this only
    // proves that some text was loaded.
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "\nd");
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION,
                                 std::runtime_error(std::string(300, 'x')));
    // The exception's text is cut to 255 characters, here from 300, and the detail "d" of the call
    // before is gone.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), std::string(255, 'x'));
}

TEST(FaxErrorHelper, SystemTextOrUnknown) {
    // setSystemException takes no argument and reads errno, so nothing may run between this line
    // and the call.
    errno = ENOENT;
    FaxErrorHelper::setSystemException();
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "unknow error");

    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "m", "kept");
    errno = 99999;
    FaxErrorHelper::setSystemException();
    // With no system text for 99999 the fallback text is stored as the main part and the older
    // detail stays attached.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "unknow error\nkept");
}

TEST(FaxErrorHelper, SocketErrorTakesTheTranslatedText) {
    for (int wsa : {10061, 11001, 12345}) {
        SCOPED_TRACE(wsa);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "old", "old detail");
        FaxErrorHelper::setSocketException(wsa);
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
        // The expected text comes from the same translator, so this checks that the translation is
        // stored unaltered and that "old detail" is dropped, not how the translation is worded.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), CFaxTranslateMsg::TranslateNetErr(wsa));
    }
}

TEST(FaxErrorHelper, StorageResultCodes) {
    struct Case {
        const char* name;
        long result;
        std::string expect;  // the whole message as read back
    } cases[] = {
        {"access denied", 0x80030005L, "拒绝访问。"},
        // A result kept in a 32-bit signed variable arrives negative.
        {"sign-extended", static_cast<long>(static_cast<std::int32_t>(0x80030020U)),
         "发生共享冲突，文件正被使用。"},
        {"corrupt file", 0x80030109L, "复合文件已损坏。"},
        // Without a text the detail of the previous error stays.
        {"unknown code", 0x80031234L, "unknow error\nkept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "m", "kept");
        FaxErrorHelper::setIStorageException(c.result);
        // The number is the same for known and unknown results; only the text tells them apart.
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.expect);
    }
}
