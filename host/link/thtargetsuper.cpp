/*
 * Carries out one send-and-receive pass over the server nodes in list order. When sending is
 * requested, the local outbox is listed first; that list, the running statistics and the progress
 * position are then handed to the refresh of each selected node. A node that fails does not end
 * the pass, it only changes the closing message. The statistics reach the local store before the
 * shell is told that work is idle.
 */
#include "host/link/thtargetsuper.h"

#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/ownedrecords.h"
#include "host/link/faxhost.h"
#include "host/link/serverfactory.h"
#include "ifaxfile.h"
#include "ifaxshell.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr const char* kAlertMarker = "(alert)";

}  // namespace

CThTargetSuper::CThTargetSuper(IFaxShell* shell, CServerFactory* root, unsigned flags,
                               IFaxRuleConfigVector* rules)
    : m_shell(shell), m_root(root), m_flags(flags), m_rules(rules) {}

void CThTargetSuper::run() {
    const unsigned selector = m_flags & NODE_SELECTOR;
    CRefreshStats stats;
    fax::OwnedRecords waiting;
    std::vector<IFaxFile*>& localOutbox = waiting.items;

    IStorageFolderAccess* local = m_root->getLocalAccess();
    // Without a local store the list stays empty and the nodes are still refreshed.
    if ((m_flags & SEND) && local) {
        if (IFaxFolder* outbox = local->getDefaultOutboxFolder())
            outbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &localOutbox);
        if (localOutbox.size() > LOCAL_OUTBOX_WARNING && m_shell)
            m_shell->showStatusText(IFaxShell::STATUS_POPUP,
                                    fax::platform::loadString(fax::strid::OUTBOX_TOO_FULL));
    }

    const std::vector<CFaxHost*> nodes = m_root->getServerNodes();
    const int total = static_cast<int>(nodes.size()) * PROGRESS_PER_NODE;
    int progress = 0;
    if (m_shell) {
        const std::string text = fax::platform::formatString(fax::strid::REFRESHING_SERVER, {""});
        m_shell->showStatusText(IFaxShell::STATUS_WORKING, text);
        m_shell->showProgressText(progress, total, text);
    }

    bool allSucceeded = true;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The selector counts from 1: with three nodes and selector 2, nodes[1] runs and the other
        // two are skipped. A skipped node still adds its 50, so progress keeps to the total of
        // 150.
        if (selector != 0 && selector != i + 1) {
            progress += PROGRESS_PER_NODE;
            continue;
        }
        if (!nodes[i]->refresh(m_flags, m_rules, progress, total, localOutbox, stats))
            allSucceeded = false;
    }

    std::vector<std::string> parts;
    CFaxAppUtils::convertStringToList(fax::platform::loadString(fax::strid::REFRESH_RESULTS), '|',
                                      &parts);
    // The text must split into exactly three parts, the first for success and the second for
    // failure; otherwise no closing progress is shown.
    if (parts.size() == 3 && m_shell)
        m_shell->showProgressText(total, total, allSucceeded ? parts[0] : parts[1] + kAlertMarker);

    waiting.clear();

    if (local)
        local->notifyChanged(stats.received, stats.sent, stats.checked, stats.sentOk,
                             stats.sentFailed, stats.archive, stats.forwards, stats.ownSent);
    if (m_shell)
        m_shell->showStatusText(IFaxShell::STATUS_IDLE, "");
}
