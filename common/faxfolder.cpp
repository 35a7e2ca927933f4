/*
 * Holds the behaviour shared by the folders of the tree: the child list, the expansion state and
 * the routing of actions to the virtual do methods. A folder starts unexpanded, and the first look
 * at its children or an explicit request runs onExpanding through doExpand. Adding or removing
 * children moves the state between has-children and empty. Changes are reported through
 * raiseEvent, which posts to a queue shared with the deletion of removed children, so an event is
 * delivered before the folder it names is gone.
 */
#include "common/faxfolder.h"

#include <algorithm>

#include "common/faxerrorhelper.h"
#include "common/folderevents.h"
#include "common/ownedrecords.h"
#include "ifaxfile.h"
#include "ifaxshell.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

CFaxFolder::CFaxFolder(IFaxShell* shell, IFaxFolder* parent, ENUM_TYPE type,
                       const std::string& path, const std::string& caption)
    : m_shell(shell), m_type(type), m_parent(parent), m_caption(caption), m_path(path) {}

CFaxFolder::CFaxFolder(IFaxShell* shell, IFaxFolder* parent, ENUM_TYPE type,
                       const std::string& path, unsigned captionId)
    : CFaxFolder(shell, parent, type, path, fax::platform::loadString(captionId)) {}

CFaxFolder::~CFaxFolder() {
    // No events are raised for these children. The derived part of this folder is already
    // destroyed here, so a child's destructor must not rely on it.
    for (IFaxFolder* child : m_children)
        delete child;
    m_children.clear();
}

unsigned CFaxFolder::getAction() {
    return doGetAction();
}

std::string CFaxFolder::getCaption() {
    return m_caption;
}

IFaxFolder* CFaxFolder::getChild(unsigned index) {
    // Expansion goes through the virtual handler with EXPAND_BY_GETTER, so onExpanding receives 0
    // instead of 1. An index past the end gives null, also after a failed expansion.
    if (getState() == STATE_NOT_EXPANDED)
        handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    return index < m_children.size() ? m_children[index] : nullptr;
}

int CFaxFolder::getChildCount() {
    // Children already in the list are counted without starting an expansion.
    if (m_children.empty() && getState() == STATE_NOT_EXPANDED)
        handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    return static_cast<int>(m_children.size());
}

std::string CFaxFolder::getFullPath() {
    std::string full = getPath();
    if (IFaxFolder* parent = getParent())
        full = parent->getFullPath() + "\\" + full;
    return "\\" + full;
}

IFaxFolder* CFaxFolder::getParent() {
    return m_parent;
}

std::string CFaxFolder::getPath() {
    return m_path;
}

IFaxFolder::ENUM_STATE CFaxFolder::getState() {
    return m_state;
}

IFaxFolder::ENUM_TYPE CFaxFolder::getType() {
    return m_type;
}

int CFaxFolder::handleFolder(unsigned action, int subCode, const std::string& text, void* data) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED,
                                 [&] { return doHandleFolder(action, subCode, text, data); });
}

int CFaxFolder::handleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                            unsigned action, int subCode, const std::string& text, void* data) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED, [&] {
        return doHandleFiles(std::move(names), files, action, subCode, text, data);
    });
}

int CFaxFolder::handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                            const std::string& text, void* data) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED,
                                 [&] { return doHandleFiles(files, action, subCode, text, data); });
}

int CFaxFolder::isCatgory(ENUM_CATGORY) {
    return 0;
}

void CFaxFolder::setParent(IFaxFolder* parent) {
    m_parent = parent;
}

IFaxShell* CFaxFolder::getFaxShell() {
    return m_shell;
}

void CFaxFolder::setState(ENUM_STATE state) {
    m_state = state;
}

void CFaxFolder::setAsLeaf() {
    // Besides marking the folder, this keeps the getters from expanding it, since doExpand acts
    // only on STATE_NOT_EXPANDED.
    m_state = STATE_LEAF;
}

void CFaxFolder::setCaption(const std::string& caption) {
    m_caption = caption;
}

void CFaxFolder::setPath(const std::string& path) {
    m_path = path;
}

void CFaxFolder::addChild(IFaxFolder* child) {
    // List and state are updated before the events, so a listener that looks at the folder already
    // finds the child. The child's own parent pointer is not set here.
    m_children.push_back(child);
    m_state = STATE_HAS_CHILDREN;
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHILD_ADDED, child);
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
}

int CFaxFolder::deleteChild(IFaxFolder* child, int keep) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return 0;
    // Raised before the removal so that a listener called at once can still find the child among
    // its siblings.
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHILD_REMOVED, child);
    // The listener may have changed the list; find the child again.
    it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
    // Deleted once the events that name it are out (at once unless events are held).
    if (!keep)
        fax::folderevents::post([child] { delete child; });
    // getChildCount may itself expand a folder that is still unexpanded, so the list can be filled
    // again at this point; the folder is marked empty only if it is not.
    if (getChildCount() == 0) {
        m_state = STATE_EMPTY;
        raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
    }
    return 1;
}

int CFaxFolder::swapChild(IFaxFolder* child, int up) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return 0;
    const auto index = static_cast<std::size_t>(it - m_children.begin());
    // With 3 children, index 0 cannot move up, and index 2 cannot move down because 2 + 1 reaches
    // the size.
    if (up ? index == 0 : index + 1 >= m_children.size())
        return 0;
    std::swap(m_children[index], m_children[up ? index - 1 : index + 1]);
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHILD_MOVED, child);
    return 1;
}

void CFaxFolder::raiseEvent(int code, IFaxFolder* folder) {
    IFaxShell* shell = getFaxShell();
    if (!shell)
        return;
    // The listener is looked up now but may be called later, when held events are released. Both
    // it and the folder are captured as plain pointers and must live until then, which is why
    // deleteChild posts its delete instead of doing it directly.
    if (IFaxShell::IFaxStatusListener* listener = shell->getStatusListener())
        fax::folderevents::post(
            [listener, code, folder] { listener->onFolderEvent(code, folder); });
}

int CFaxFolder::doHandleFolder(unsigned action, int subCode, const std::string&, void* data) {
    // ACTION_LIST_FILES has no case here, so deleteUserFiles can work only in a folder whose
    // override lists its records.
    switch (action) {
        case ACTION_EXPAND:
            return doExpand(static_cast<ENUM_EXPAND>(subCode));
        case ACTION_DELETE_USER_FILES:
            return deleteUserFiles(data);
        default:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::UNSUPPORTED_FOLDER_ACTION, "");
            return 0;
    }
}

int CFaxFolder::doExpand(ENUM_EXPAND how) {
    if (getState() != STATE_NOT_EXPANDED)
        return 0;
    // Leaving the unexpanded state first keeps getters called during onExpanding from starting a
    // second expansion. If the build fails or throws, the state does not go back, so later getters
    // do not try again by themselves.
    m_state = STATE_EMPTY;
    const int built = onExpanding(how == EXPAND_REQUESTED ? 1 : 0);
    // Without children the state is left alone, so a folder that made itself a leaf while
    // expanding remains one.
    if (built && getChildCount() > 0)
        m_state = STATE_HAS_CHILDREN;
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
    return built;
}

// Deletes, for good, every record of this folder whose owner is the given user's login. The
// listed records are this function's and are deleted after use, matching or not.
int CFaxFolder::deleteUserFiles(void* data) {
    const auto* user = static_cast<const IFaxUser::USER_DATA*>(data);
    if (!user) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    // Must outlive the handleFiles call below, because matching only borrows its pointers.
    fax::OwnedRecords listed;
    // A folder whose records cannot be listed has deleted nothing.
    if (!handleFolder(ACTION_LIST_FILES, -1, "", &listed.items))
        return 0;

    std::vector<IFaxFile*> matching;
    for (IFaxFile* record : listed.items)
        if (record && record->getOwner() == user->name)
            matching.push_back(record);
    if (matching.empty())
        return 1;
    return handleFiles(&matching, FILE_DELETE_PERMANENT, -1, "", nullptr);
}
