/*
 * Keeps the auto-hidden panes and the id of the one slid out, and answers a button press or a loss
 * of focus with the slides to carry out. Being listed in m_panes is what makes a pane auto-hidden,
 * and m_shown goes back to 0 when its pane is pinned, closed, clicked again or left.
 */
#include "desk/frame/autohidepanes.h"

#include <algorithm>

const CAutoHidePanes::Pane* CAutoHidePanes::find(unsigned id) const {
    auto it =
        std::find_if(m_panes.begin(), m_panes.end(), [id](const Pane& p) { return p.id == id; });
    return it == m_panes.end() ? nullptr : &*it;
}

void CAutoHidePanes::autoHide(unsigned id) {
    if (!find(id))
        m_panes.push_back({id, true});
}

bool CAutoHidePanes::pin(unsigned id) {
    const auto before = m_panes.size();
    std::erase_if(m_panes, [id](const Pane& p) { return p.id == id; });
    if (m_shown == id)
        m_shown = 0;
    return m_panes.size() != before;
}

bool CAutoHidePanes::isAutoHidden(unsigned id) const {
    return find(id) != nullptr;
}

void CAutoHidePanes::setOpen(unsigned id, bool open) {
    for (Pane& p : m_panes)
        if (p.id == id)
            p.open = open;
    if (!open && m_shown == id)
        m_shown = 0;
}

bool CAutoHidePanes::buttonShown(unsigned id) const {
    const Pane* p = find(id);
    return p && p->open;
}

CAutoHidePanes::Change CAutoHidePanes::buttonClicked(unsigned id) {
    Change change;
    if (!buttonShown(id))
        return change;
    // With 3 shown, a click on 5 gives slideIn 3 and slideOut 5; a click on 3 gives slideIn 3 and
    // slideOut 0.
    change.slideIn = m_shown;
    if (m_shown == id) {
        m_shown = 0;
        return change;
    }
    m_shown = id;
    change.slideOut = id;
    return change;
}

CAutoHidePanes::Change CAutoHidePanes::focusLeft() {
    Change change;
    change.slideIn = m_shown;
    m_shown = 0;
    return change;
}
