/*
 * Finds the handler for a command id in two ordered tables of id ranges, one for running commands
 * and one for updating their state. Registering the same first id again replaces the earlier
 * entry.
 */
#include "desk/framework/cmdtarget.h"

namespace {
template <class Map>
auto findRange(Map& map, unsigned id) -> decltype(&map.begin()->second) {
    // Only the last range that starts at or before id is tried. With ranges 100-109 and 200-200,
    // both 105 and 150 step back to 100; 105 matches and 150 does not. Ranges in one table must
    // not overlap, or a later start hides the rest of an earlier range.
    auto it = map.upper_bound(id);
    if (it == map.begin())
        return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}
}  // namespace

bool CCmdTarget::OnCmdMsg(unsigned id, CCmdUI* ui) {
    return dispatchOwn(id, ui);
}

bool CCmdTarget::RouteCmdMsg(std::initializer_list<CCmdTarget*> chain, unsigned id, CCmdUI* ui) {
    for (CCmdTarget* target : chain)
        if (target && target->OnCmdMsg(id, ui))
            return true;
    if (ui)
        ui->Enable(false);
    return false;
}

void CCmdTarget::onCommand(unsigned id, std::function<void()> handler) {
    m_commands[id] = Range{id, [h = std::move(handler)](unsigned) { h(); }, {}};
}

void CCmdTarget::onCommandRange(unsigned first, unsigned last, Handler handler) {
    m_commands[first] = Range{last, std::move(handler), {}};
}

void CCmdTarget::onUpdate(unsigned id, UpdateHandler handler) {
    m_updates[id] = Range{id, {}, std::move(handler)};
}

void CCmdTarget::onUpdateRange(unsigned first, unsigned last, UpdateHandler handler) {
    m_updates[first] = Range{last, {}, std::move(handler)};
}

bool CCmdTarget::dispatchOwn(unsigned id, CCmdUI* ui) {
    if (ui) {
        // Asked before the command table, so an update handler's answer wins over the plain
        // enabling below.
        if (const Range* r = findRange(m_updates, id)) {
            r->update(*ui);
            return true;
        }
        if (findRange(m_commands, id)) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    if (const Range* r = findRange(m_commands, id)) {
        const Handler handler = r->handler;  // the handler may remove this target
        handler(id);
        return true;
    }
    return false;
}
