#pragma once
// Settings of FaxDial. The book password keys both address books (personal and common). Its
// default is the machine setting HKLM "Software\Ternwick\FaxDesk" "BookPassword" when that is
// not empty, else the built-in value that opens the books that already exist.

#include <string>

class CFaxDialConfig {
public:
    CFaxDialConfig() = delete;

    static const char* const DEFAULT_BOOK_PASSWORD;
    static const char* const BOOK_PASSWORD_VALUE;

    // The book password in effect: the value set last, else the default. Any thread.
    static std::string GetBookPassword();
    // Replaces the book password for every store made or keyed afterwards. Any thread.
    static void SetBookPassword(const std::string& password);
    // Goes back to the default (the machine setting read again).
    static void ResetBookPassword();
};
