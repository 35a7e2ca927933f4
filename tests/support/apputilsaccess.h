#pragma once
// Lets tests forget the directories CFaxAppUtils caches, after they change the install root or
// the documents folder.

#include "common/faxapputils.h"

class CFaxAppUtilsTestAccess {
public:
    static void forget() {
        CFaxAppUtils::m_localAppDir.clear();
        CFaxAppUtils::m_persondir.clear();
    }
};
