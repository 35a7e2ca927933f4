#pragma once
// The property sheets of one fax: the received-fax sheet shows what the receive queue reports;
// the sent-fax sheet shows a send job and controls it (refresh, suspend, resubmit, save and
// submit, interrupt, cancel). While the job waits in state 1 its destination and parameters can
// be edited; the pages write them into the job's data when they are left.

#include <QString>

#include <string>

#include "desk/compose/faxsheetpage.h"
#include "desk/compose/faxsheetrules.h"
#include "ifaxsendfiledata.h"

class CFaxSendContext;
class IFaxFile;
class IFaxRecvFileData;

class CFaxRecvInfoSheet : public CFaxPropertySheet {
    Q_OBJECT
public:
    // The record is borrowed.
    CFaxRecvInfoSheet(IFaxFile* record, QWidget* parent);
};

class CFaxRecvInfo01 : public CSheetPage {
    Q_OBJECT
public:
    explicit CFaxRecvInfo01(IFaxFile* record);
    void onInitDialog() override;

private:
    IFaxRecvFileData* m_data;
};

class CFaxRecvInfo02 : public CSheetPage {
    Q_OBJECT
public:
    explicit CFaxRecvInfo02(IFaxFile* record);
    void onInitDialog() override;

private:
    IFaxRecvFileData* m_data;
};

class CFaxSendInfoSheet : public CFaxPropertySheet {
    Q_OBJECT
public:
    // The context is borrowed: the caller keeps it while the sheet is open.
    CFaxSendInfoSheet(CFaxSendContext* context, QWidget* parent);
};

// Job information and job control.
class CFaxSendInfo01 : public CSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendInfo01(CFaxSendContext* context);
    void onInitDialog() override;
    void onSetActive() override;
    bool onKillActive() override;

    // Shows the job's data and lays the job buttons out by the record's action mask.
    void fill();
    // Runs a job button's action; true when it succeeded.
    bool runAction(unsigned action);

private:
    // Writes the destination fields into the job's data; false (the user told) for a blank
    // number.
    bool writeDestination();
    bool refresh();

    CFaxSendContext* m_context;
    IFaxSendFileData::DEST_DATA m_dest;  // the hidden fields pass through unchanged
};

// Advanced settings.
class CFaxSendInfo02 : public CSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendInfo02(CFaxSendContext* context);
    void onInitDialog() override;
    void onSetActive() override;
    bool onKillActive() override;

private:
    CFaxSendContext* m_context;
    int m_maxDials = 0;
    int m_maxTries = 0;
    faxsheet::LineChoices m_lines;
};

// The properties of a record: a received fax gets its sheet; a send job of the outbox is read
// again from where it lies and, when that succeeds, gets the sent-fax sheet; any other record
// nothing. Modal.
void ShowFaxProperties(IFaxFile* record, QWidget* parent);

// Fills the window links' fax properties with ShowFaxProperties.
void LinkFaxProperties();
