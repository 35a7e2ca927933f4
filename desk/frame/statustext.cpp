/*
 * Erases markers from left to right: "(alert)Line busy(alert)" becomes "Line busy" with kind
 * STATUS_BAR_BALLOON, while unmarked text keeps STATUS_BAR.
 */
#include "desk/frame/statustext.h"

#include <string_view>

#include "ifaxshell.h"

PostedStatusText progressStatusText(const std::string& text) {
    constexpr std::string_view kAlert = "(alert)";
    PostedStatusText out{IFaxShell::STATUS_BAR, text};
    for (auto at = out.text.find(kAlert); at != std::string::npos; at = out.text.find(kAlert, at)) {
        out.text.erase(at, kAlert.size());
        out.kind = IFaxShell::STATUS_BAR_BALLOON;
    }
    return out;
}
