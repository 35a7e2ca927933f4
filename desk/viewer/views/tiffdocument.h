#pragma once
// The document behind every page window: it owns the page set, opens page files into it, saves
// it, and turns the page commands (save, copy and paste a page, delete, add, move, change page,
// zoom, rotate, mirror, pick a stamp) into page-set operations. Each page command is handled
// here whatever its enabling says, so no later target sees it. User-interface thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/framework/docview.h"

class CTIFFPageSet;

class CTIFFDocument : public CDocument {
public:
    // Asks a question by string id (the text formatted with `argument` when given) with the
    // buttons of `style` (MB_YESNO, MB_YESNOCANCEL, ...); the button id pressed.
    using Ask = std::function<int(unsigned stringId, unsigned style, const std::string& argument)>;
    // Asks for a file name: open or save, the title's string id (0: the dialog's own); empty
    // after Cancel.
    using AskFileName = std::function<std::string(bool open, unsigned titleId)>;
    // Chooses the pages to write as a new file and its name; false after Cancel.
    using ChoosePages =
        std::function<bool(CTIFFPageSet& pages, std::vector<int>& chosen, std::string& path)>;

    CTIFFDocument();
    ~CTIFFDocument() override;

    // The page set, made on first use (the text tool settings are loaded then).
    CTIFFPageSet* getPageSet();
    // Fills the page set from a file (an empty path empties it); the path becomes the
    // document's path name when saving is allowed. The result is not reported.
    void loadPages(std::string path);

    // The framework's open: false when the file cannot be loaded; the title becomes the file's
    // name.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the pages as a multi-page TIFF to `path` (asked for when empty). Path name, title
    // and modified state stay.
    virtual bool OnSaveDocument(const std::string& path);
    // Save, Save As (replace set) and the save question's save: with an empty path asks for a
    // name, then writes the pages there. The document keeps its path name and title.
    virtual bool DoSave(const std::string& path, bool replace);
    virtual bool IsModified();
    // Whether a closing frame may go: the save question, for every frame of a modified document.
    virtual bool CanCloseFrame(CFrameWnd* frame);
    // The save question: true when the document may be closed.
    bool SaveModified();
    // After a worker operation of the page set has ended and every view was updated; the result
    // is not used.
    virtual bool onPagesProcessed() { return false; }

    // A stamp picked in a stamp gallery: the page set's stamp and the image-stamp tool.
    void onStampPicked(const std::string& path);

    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

    // Replace the questions and choosers (message boxes and file dialogs by default).
    void setAsk(Ask ask) { m_ask = std::move(ask); }
    void setAskFileName(AskFileName ask) { m_askFileName = std::move(ask); }
    void setChoosePages(ChoosePages choose) { m_choosePages = std::move(choose); }
    int ask(unsigned stringId, unsigned style, const std::string& argument = {}) const;

    // Set by whoever makes the document, before content is loaded.
    bool saveAllowed = true;   // the content may be changed and saved
    bool printAllowed = true;  // enables printing

private:
    void runPageCommand(unsigned id);
    void updatePageCommand(CCmdUI& ui);
    void copyPageToClipboard();
    bool writePages(const std::string& path);

    std::unique_ptr<CTIFFPageSet> m_pageSet;
    std::string m_strPathName;
    Ask m_ask;
    AskFileName m_askFileName;
    ChoosePages m_choosePages;
};
