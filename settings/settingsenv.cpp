/*
 * Every function here passes its work on to the resource loader, CFaxAppUtils, CFaxTranslateMsg or
 * the shell, and the file keeps no state of its own.
 */
#include "settings/settingsenv.h"

#include "common/faxapputils.h"
#include "common/faxtranslatemsg.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"

namespace fax::settings {

std::string loadString(unsigned id) {
    return fax::platform::loadString(id);
}

std::vector<std::string> splitList(const std::string& text, char separator, bool dropEmpty) {
    std::vector<std::string> parts;
    CFaxAppUtils::convertStringToList(text, separator, &parts);
    // The pieces arrive trimmed, so one made only of blanks is empty too: "a, ,b" is left with "a"
    // and "b".
    if (dropEmpty)
        std::erase_if(parts, [](const std::string& p) { return p.empty(); });
    return parts;
}

std::string translateServerStatus(const std::string& state) {
    // The translator rewrites its argument in place; the copy leaves the caller's raw state as it
    // was.
    std::string text = state;
    CFaxTranslateMsg::TranslateServerStatus(text);
    return text;
}

std::string translatePortStatus(const std::string& state) {
    std::string text = state;
    CFaxTranslateMsg::TranslatePortStatus(text);
    return text;
}

int showMessage(IFaxShell* shell, const std::string& text, int seconds, unsigned style) {
    return shell ? shell->showMessage(text.c_str(), seconds, style, -1) : 0;
}

}  // namespace fax::settings
