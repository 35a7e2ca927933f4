/*
 * Adds the listing action to the base folder and leaves the actual listing to doListFiles in
 * derived classes.
 */
#include "common/faxfilefolder.h"

#include "common/faxerrorhelper.h"

int CFaxFileFolder::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_FILES ? 1 : CFaxFolder::isCatgory(category);
}

int CFaxFileFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                   void* data) {
    if (action != ACTION_LIST_FILES)
        return CFaxFolder::doHandleFolder(action, subCode, text, data);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, 1373u, "");
        return 0;
    }
    // The cast is unchecked: for this action, data must point to a std::vector<IFaxFile*>.
    return doListFiles(static_cast<std::vector<IFaxFile*>*>(data), text);
}
