#pragma once
// Settings of FaxDial. The book password keys both address books (personal and common); its
// default opens the books that already exist.

#include <string>

class CFaxDialConfig {
public:
    CFaxDialConfig() = delete;

    static const char* const DEFAULT_BOOK_PASSWORD;

    // The book password in effect: the value set last, else the default. Any thread.
    static std::string GetBookPassword();
    // Replaces the book password for every store made or keyed afterwards. Any thread.
    static void SetBookPassword(const std::string& password);
    // Goes back to the default.
    static void ResetBookPassword();
};
