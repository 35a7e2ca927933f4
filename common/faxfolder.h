#pragma once
// Base of every folder of the fax tree: child list, caption, path, lazy expansion and the
// folder events raised on the client's listener. A folder owns its children and deletes them
// with itself; the shell and the parent are borrowed. No lock: callers on several threads
// keep to the library's own locking.

#include <string>
#include <vector>

#include "ifaxfolder.h"

class IFaxShell;

class CFaxFolder : public IFaxFolder {
public:
    CFaxFolder(IFaxShell* shell, IFaxFolder* parent, ENUM_TYPE type, const std::string& path,
               const std::string& caption);
    // The caption is the resource string `captionId`.
    CFaxFolder(IFaxShell* shell, IFaxFolder* parent, ENUM_TYPE type, const std::string& path,
               unsigned captionId);
    ~CFaxFolder() override;

    CFaxFolder(const CFaxFolder&) = delete;
    CFaxFolder& operator=(const CFaxFolder&) = delete;

    unsigned getAction() override;
    std::string getCaption() override;
    IFaxFolder* getChild(unsigned index) override;
    int getChildCount() override;
    std::string getFullPath() override;
    IFaxFolder* getParent() override;
    std::string getPath() override;
    ENUM_STATE getState() override;
    ENUM_TYPE getType() override;
    // Both forward to the do* twins; an escaping exception becomes the last error and FALSE.
    int handleFolder(unsigned action, int subCode, const std::string& text, void* data) override;
    int handleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files, unsigned action,
                    int subCode, const std::string& text, void* data) override;
    int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                    const std::string& text, void* data) override;
    int isCatgory(ENUM_CATGORY category) override;

    void setParent(IFaxFolder* parent);

protected:
    IFaxShell* getFaxShell();
    void setState(ENUM_STATE state);
    void setAsLeaf();
    void setCaption(const std::string& caption);
    void setPath(const std::string& path);
    // Appends a child (taking ownership); state 3; events 2 (child) and 1 (this).
    void addChild(IFaxFolder* child);
    // Removes a child (event 3 while it is still listed) and deletes it unless `keep` is set;
    // the last child gone makes state 2 and raises event 1. FALSE when it is not a child.
    // While the thread holds events (common/folderevents.h) the events wait, the child is
    // already unlisted when event 3 comes, and it is deleted after its events.
    int deleteChild(IFaxFolder* child, int keep);
    // Exchanges a child with its previous (`up`) or next sibling; event 4. FALSE when there
    // is no such sibling or it is not a child.
    int swapChild(IFaxFolder* child, int up);
    // Raises a folder event on the shell's listener, when there is one; it waits while the
    // thread holds events.
    void raiseEvent(int code, IFaxFolder* folder);

    // The virtual operations below keep their declaration order: it is the slot order that
    // every deliverable deriving from this class relies on.
private:
    virtual int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                              unsigned action, int subCode, const std::string& text,
                              void* data) = 0;
    virtual int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                              const std::string& text, void* data) = 0;

protected:
    // Base handling: expansion (16) and deleting one user's records (0x8000); any other
    // action fails with string 1372.
    virtual int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data);

private:
    virtual unsigned doGetAction() = 0;
    // Builds the children; `requested` is TRUE when a caller asked for the expansion.
    virtual int onExpanding(int requested) = 0;

    int doExpand(ENUM_EXPAND how);
    int deleteUserFiles(void* data);

    ENUM_STATE m_state = STATE_NOT_EXPANDED;
    IFaxShell* m_shell;
    ENUM_TYPE m_type;
    IFaxFolder* m_parent;
    std::vector<IFaxFolder*> m_children;
    std::string m_caption;
    std::string m_path;
};
