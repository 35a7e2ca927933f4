#pragma once
// What the main frame asks of the document it shows, without knowing it: the frame finds it
// as the document of its creation context.

#include "desk/framework/deskdocument.h"

class CFaxLibUI;

// Send/receive flag words.
inline constexpr int SENDRECV_STATUS = 0x1000;
inline constexpr int SENDRECV_SEND = 0x2000;
inline constexpr int SENDRECV_RECEIVE = 0x4000;
inline constexpr int SENDRECV_ARCHIVE = 0x8000;
inline constexpr int SENDRECV_ARCHIVE_DELETE = 0x10000;
inline constexpr int SENDRECV_INTERNAL = 0x20000;
inline constexpr int SENDRECV_OWN_SENT = 0x80000;
inline constexpr int SENDRECV_DELETE_RECEIVED = 0x100000;
inline constexpr int SENDRECV_ALL = 0x27000;
inline constexpr int SENDRECV_TIMER = 0x26000;

class IFrameDocument : public IDeskDocument {
public:
    // One send/receive run (server 0: all, n: the n-th); false when one is being handed over.
    virtual int sendAndReceive(int server, int flags) = 0;
    // The folder that received the new fax of that notification kind, selected.
    virtual void showNewFaxFolder(int kind) = 0;
    // The callback object of the session; null once the session is over.
    virtual CFaxLibUI* shell() const = 0;

protected:
    ~IFrameDocument() = default;
};
