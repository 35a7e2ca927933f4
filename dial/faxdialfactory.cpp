#include "dial/faxdialfactory.h"

#include "dial/faxdiallogic.h"

#include "common/faxerrorhelper.h"

#include <exception>

CFaxDialLogic* CFaxDialFactory::m_personal = nullptr;
CFaxDialLogic* CFaxDialFactory::m_common = nullptr;
IFaxShell* CFaxDialFactory::m_shell = nullptr;

IFaxDialLogic* CFaxDialFactory::GetFaxDialLogic(IFaxDialStatusListen* listener, unsigned kind,
                                                int reload) {
    try {
        bool madeNow = false;
        if (!m_personal) {
            m_personal = new CFaxDialLogic(KIND_PERSONAL, listener, !m_common);
            madeNow = true;
        }
        if (kind == KIND_PERSONAL) {
            // A book made just now is freshly opened already.
            if (reload && !madeNow)
                m_personal = new CFaxDialLogic(KIND_PERSONAL, listener, false);
            return m_personal;
        }
        if (kind == KIND_COMMON) {
            if (reload || !m_common)
                m_common = new CFaxDialLogic(KIND_COMMON, listener, false);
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
    return 1;
}

void CFaxDialFactory::SetFaxShell(IFaxShell* shell) {
    m_shell = shell;
}

IFaxShell* CFaxDialFactory::GetFaxShell() {
    return m_shell;
}
