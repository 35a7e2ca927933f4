/*
 * Hands out one personal and one common book per process and keeps those a reload has replaced. A
 * missing personal book is made before the kind is looked at, so a request for the common book or
 * for an unknown kind creates it too. Exceptions from making a book end up in the last error, and
 * the caller gets null.
 */
#include "dial/faxdialfactory.h"

#include "dial/faxdiallogic.h"

#include "common/faxerrorhelper.h"

#include <exception>

CFaxDialLogic* CFaxDialFactory::m_personal = nullptr;
CFaxDialLogic* CFaxDialFactory::m_common = nullptr;
IFaxShell* CFaxDialFactory::m_shell = nullptr;
std::vector<std::unique_ptr<CFaxDialLogic>> CFaxDialFactory::m_retired;

CFaxDialLogic* CFaxDialFactory::Reopen(CFaxDialLogic*& slot, unsigned kind,
                                       IFaxDialStatusListen* listener) {
    // With the room reserved, emplace_back cannot run out of memory while it takes over the raw
    // pointer. The slot changes only after the new book is complete.
    m_retired.reserve(m_retired.size() + 1);
    auto fresh = std::make_unique<CFaxDialLogic>(kind, listener, false);
    if (slot)
        m_retired.emplace_back(slot);
    slot = fresh.release();
    return slot;
}

IFaxDialLogic* CFaxDialFactory::GetFaxDialLogic(IFaxDialStatusListen* listener, unsigned kind,
                                                int reload) {
    try {
        bool madeNow = false;
        if (!m_personal) {
            // With both slots empty, this book seeds the shared id generator; Reopen passes false,
            // so its books never do.
            m_personal = new CFaxDialLogic(KIND_PERSONAL, listener, !m_common);
            madeNow = true;
        }
        if (kind == KIND_PERSONAL) {
            // A book made just now is freshly opened already.
            if (reload && !madeNow)
                return Reopen(m_personal, KIND_PERSONAL, listener);
            return m_personal;
        }
        if (kind == KIND_COMMON) {
            if (reload || !m_common)
                return Reopen(m_common, KIND_COMMON, listener);
            return m_common;
        }
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
    }
    return nullptr;
}

int CFaxDialFactory::ClearLogicData() {
    delete m_personal;
    m_personal = nullptr;
    delete m_common;
    m_common = nullptr;
    for (auto& book : m_retired)
        book->DiscardOnClose();
    m_retired.clear();
    return 1;
}

void CFaxDialFactory::SetFaxShell(IFaxShell* shell) {
    m_shell = shell;
}

IFaxShell* CFaxDialFactory::GetFaxShell() {
    return m_shell;
}
