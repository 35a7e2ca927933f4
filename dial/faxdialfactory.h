#pragma once
// Entry points of FaxDial: the process-wide personal and common address books.

#include "ifaxdiallogic.h"

class CFaxDialLogic;
class IFaxShell;

class CFaxDialFactory {
public:
    CFaxDialFactory() = delete;

    static constexpr unsigned KIND_PERSONAL = 0;
    static constexpr unsigned KIND_COMMON = 1;

    // The book of the kind (0 personal, 1 common; null for others), made on first use; the
    // personal book is always made first. With reload a freshly opened book takes the slot and
    // the earlier one stays alive for its holders. The listener is used only for a book made
    // here. User-interface thread.
    static IFaxDialLogic* GetFaxDialLogic(IFaxDialStatusListen* listener, unsigned kind,
                                          int reload);
    // Destroys the personal, then the common book (each saves itself first); returns 1.
    static int ClearLogicData();

    // The client's shell, through which the books tell the user about a book file that could
    // not be read. Borrowed; null (the default) leaves such news in the last error only.
    static void SetFaxShell(IFaxShell* shell);
    static IFaxShell* GetFaxShell();

private:
    static CFaxDialLogic* m_personal;
    static CFaxDialLogic* m_common;
    static IFaxShell* m_shell;
};
