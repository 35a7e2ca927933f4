#pragma once
// The page document of one stored fax. It remembers where the fax is kept, so that Save can
// write the pages back into the local store, and the fax list it was opened from, so that the
// window can step to the previous, next or next unread fax and distribute, answer or forward
// it. The record itself is never kept: each command looks it up in the list again, so a record
// the list has dropped or reloaded is never used. User-interface thread.

#include <functional>
#include <string>
#include <vector>

#include "desk/libraries/localsavedata.h"
#include "desk/lists/navigatorview.h"
#include "desk/viewer/views/tiffdocument.h"

class CCmdUI;
class IFaxFile;
class IFaxFolder;

class CFaxFileDocument : public CTIFFDocument, public INavigatorDoc {
public:
    struct NAVIGATOR_DATA {
        INavigatorView* view = nullptr;  // borrowed; null without a list
        std::string listFolder;          // the folder the list shows, as it last told us
    };
    // Mails the files through the desktop's mail program; the result is not looked at.
    using SendMail = std::function<void(const std::vector<std::string>& files)>;

    CFaxFileDocument();
    // Leaves the list's registration unless the list has gone first.
    ~CFaxFileDocument() override;

    // Binds the document to the record and opens localPath, its local page file. May be
    // repeated (stepping); callers pass the same view, or none, every time.
    void openFaxFile(INavigatorView* view, IFaxFile* record, const std::string& localPath);

    // The windows showing the document are titled with the fax's file name ("Untitled" without
    // one).
    void titleFrames();

    // The page save, then the write-back into the local store when the fax is kept there. A
    // copy (empty path) is never written back; a failed write-back shows the last error and
    // answers false.
    bool DoSave(const std::string& path, bool replace) override;
    // After a rotation, mirroring or one-bit conversion: a local inbox fax saves itself when
    // the client asks for it.
    bool onPagesProcessed() override;
    // Message 1204 with the printer to every page view, in order.
    void printToPrinter(const std::string& printer, int flag);

    // The Fax commands: mail, distribute, reply, forward, previous, next, next unread.
    bool OnFaxCommand(unsigned id);
    void OnUpdateFaxCommand(CCmdUI& ui);

    // The list goes away / now shows another kind of folder.
    void clearFolder() override;
    void setFolder(IFaxFolder* folder) override;

    // The record of the list's row for this fax; null without a list, while the list shows
    // another folder, or when it holds no such row.
    IFaxFile* findRecord() const;

    const NAVIGATOR_DATA& navigator() const { return m_navigator; }
    const LOCAL_SAVE_DATA& saveData() const { return m_saveData; }
    bool saveBack() const { return m_saveBack; }

    // Replaces the mail program (tests).
    void setSendMail(SendMail send) { m_sendMail = std::move(send); }

private:
    void registerFaxCommands();
    // Saves the pages into the page set's own file; false when it could not be written.
    bool savePagesToOwnFile(std::string& file);
    void step(bool forward, bool unreadOnly);

    NAVIGATOR_DATA m_navigator;
    LOCAL_SAVE_DATA m_saveData;
    bool m_saveBack = false;
    // The list has told us it is being destroyed: never call it again.
    bool m_navigatorGone = false;
    SendMail m_sendMail;
};
