#pragma once
// What the folder trees and lists ask of the document they show, without knowing it: a view
// finds it as its document (CView::GetDocument) when the document offers it.

#include <string>

#include "desk/framework/shellstatuslistener.h"

class IFaxFile;
class IFaxFolder;
class INavigatorView;

class IDeskDocument : public IFaxShellStatusListener {
public:
    // The record's pages in the preview; null clears it.
    virtual void previewFile(IFaxFile* record) = 0;
    // Opens the record of the folder in its window; navigator (may be null) is the list to step
    // through.
    virtual void openFile(IFaxFolder* folder, IFaxFile* record, INavigatorView* navigator) = 0;
    // The folder in its tree and list; a null folder is asked for with the folder chooser first.
    virtual int showFolder(IFaxFolder* folder) = 0;
    // The folder chooser over the main window; null when cancelled.
    virtual IFaxFolder* selectFolder(int folderType) = 0;
    virtual int runAccountSetup(int mode) = 0;

    // A server node that must log on first opens on a worker; the user-interface thread never
    // waits for it.
    virtual void expandInBackground(IFaxFolder* node) = 0;
    // A node being opened is deleted once its log-on is over (true); false when none runs.
    virtual bool deleteAfterExpansion(IFaxFolder* node) = 0;
    // A refresh asked while the node's log-on runs is that log-on (true); false when none runs.
    virtual bool refreshAfterExpansion(IFaxFolder* node, bool byStatusPage = false) = 0;
    // The failure kept for the node's status page, once; empty when there is none.
    virtual std::string takeRefreshFailure(IFaxFolder* node) = 0;

protected:
    ~IDeskDocument() = default;
};
