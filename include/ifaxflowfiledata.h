#pragma once
// The forwarding face of an internal forward (flow job). The same object is also a complete
// send job (FaxFileHelper::getFlowFileSendProperty). Owned by its record.

#include <string>

class IFaxFlowFileData {
public:
    // The receiver of a new forward.
    struct DEST_DATA {
        virtual ~DEST_DATA() = default;
        std::string commitText;
        std::string receiverId;
        std::string receiverName;
        std::string note;
    };

    virtual ~IFaxFlowFileData() = default;
    virtual std::string getNote() = 0;
    virtual std::string getForwarder() = 0;
    virtual void setForwarder(const std::string& forwarder) = 0;
    virtual std::string getCommitText() = 0;
    virtual std::string getReceiverId() = 0;
    virtual std::string getReceiverName() = 0;
    virtual std::string getForwardTime() = 0;
    // "v1;forwarder;receiver name;forward time;note".
    virtual std::string getFlowText() = 0;
};
