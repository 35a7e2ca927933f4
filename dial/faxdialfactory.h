#pragma once
// Entry points of FaxDial: the process-wide personal and common address books.

#include "ifaxdiallogic.h"

#include <memory>
#include <vector>

class CFaxDialLogic;
class IFaxShell;

class CFaxDialFactory {
public:
    CFaxDialFactory() = delete;

    static constexpr unsigned KIND_PERSONAL = 0;
    static constexpr unsigned KIND_COMMON = 1;

    // The book of the kind (0 personal, 1 common; null for others), made on first use; the
    // personal book is always made first. With reload a freshly opened book takes the slot and
    // the earlier one stays alive for its holders until ClearLogicData. The listener is used
    // only for a book made here. User-interface thread.
    static IFaxDialLogic* GetFaxDialLogic(IFaxDialStatusListen* listener, unsigned kind,
                                          int reload);
    // Destroys the personal, then the common book (each saves itself first), then the books
    // a reload pushed out, which write nothing: their file was read again after them. Returns 1.
    static int ClearLogicData();

    // The client's shell, through which the books tell the user about a book file that could
    // not be read. Borrowed; null (the default) leaves such news in the last error only.
    static void SetFaxShell(IFaxShell* shell);
    static IFaxShell* GetFaxShell();

private:
    // Puts a freshly opened book of the kind in the slot; the earlier one is retired.
    static CFaxDialLogic* Reopen(CFaxDialLogic*& slot, unsigned kind,
                                 IFaxDialStatusListen* listener);

    static CFaxDialLogic* m_personal;
    static CFaxDialLogic* m_common;
    static IFaxShell* m_shell;
    static std::vector<std::unique_ptr<CFaxDialLogic>> m_retired;
};
