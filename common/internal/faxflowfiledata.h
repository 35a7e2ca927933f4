#pragma once
// The data of an internal forward (flow job): the forwarding fields on top of a complete send
// job. On the appliance the forwarding fields travel in the send part's tagline ("v1;" text).

#include <string>

#include "common/internal/faxsendfiledata.h"
#include "ifaxflowfiledata.h"

// Not exported: used inside FaxCore only.
#pragma GCC visibility push(hidden)

class CFaxFlowFileData : public IFaxFlowFileData, public CFaxSendFileData {
public:
    using SendDest = IFaxSendFileData::DEST_DATA;

    // Each fills data (new when null) from a job listing line or a parameter text and derives
    // the forwarding fields. A line that is no job line gives null (data left as it was).
    static CFaxFlowFileData* parseListLine(CFaxFlowFileData* data, const std::string& line);
    static CFaxFlowFileData* parseParamText(CFaxFlowFileData* data, const std::string& text);

    std::string getNote() override { return m_note; }
    std::string getForwarder() override { return m_forwarder; }
    void setForwarder(const std::string& forwarder) override { m_forwarder = forwarder; }
    std::string getCommitText() override { return m_commitText; }
    std::string getReceiverId() override { return m_receiverId; }
    std::string getReceiverName() override { return m_receiverName; }
    std::string getForwardTime() override { return m_forwardTime; }
    std::string getFlowText() override;

    void setForwardFields(const std::string& forwardTime, const IFaxFlowFileData::DEST_DATA& to);
    // Every destination merged into one: each field's values joined with ";".
    void mergeDests();

private:
    void deriveFlowFields();

    std::string m_note, m_forwarder, m_forwardTime, m_commitText, m_receiverId, m_receiverName;
};

#pragma GCC visibility pop
