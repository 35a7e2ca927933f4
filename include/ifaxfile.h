#pragma once
// One record of a folder: a fax, a send job, an internal forward or a listed file. Records are
// made by FaxCore (FaxFileHelper) and deleted by whoever holds them; deleting a record deletes
// its data object and its server identity, never its folder, accounts or user directory.

#include <string>

#include "ifaxfolder.h"

class IFaxFile {
public:
    // Caller data of a record (name, number), for matching with address-book entries.
    // Made by newPhoneData; the receiver deletes it.
    struct PHONE_DATA {
        virtual ~PHONE_DATA() = default;
        std::string name;
        std::string number;
    };

    // A record kept by the local store, as the factories of locally kept records read it.
    // Implemented by the local store; texts come back without the padding of their blocks.
    class IStorageProperty {
    public:
        virtual ~IStorageProperty() = default;
        // True when the stored unread mark (bit 0x10000 of the record mask) is set.
        virtual bool isUnread() = 0;
        // Description text of a received fax.
        virtual std::string getRecvExtra() = 0;
        // Name under which the record is stored.
        virtual std::string getName() = 0;
        // Six-line server identity text.
        virtual std::string getServerText() = 0;
        // Listing line, parameter text or file-listing line, by the record's kind.
        virtual std::string getLine() = 0;
        // Note text of a received fax (the users it was handed on to).
        virtual std::string getRecvNote() = 0;
    };

    // How a record came to be (getOrigin); set by the factory that made it, never changed.
    enum ENUM_ORIGIN {
        ORIGIN_LOCAL_DOCUMENT = 1,  // a document of the local draft or trash folder
        ORIGIN_NEW_SEND = 2,        // a send job made on the client
        ORIGIN_OFFLINE_SEND = 3,    // a send job restored from a parked (offline) block
        ORIGIN_NEW_FLOW = 4,        // an internal forward made on the client
        ORIGIN_SERVER_SEND = 5,     // a job of a server's outbox or sent queue
        ORIGIN_FLOW = 6,            // an internal forward listed by a server or kept locally
        ORIGIN_RECEIVED = 7,        // a received fax
        ORIGIN_ARCHIVE_FILE = 8,    // a server archive or contact file, a local archive document
    };

    virtual ~IFaxFile() = default;
    virtual std::string getOwner() = 0;
    virtual std::string getOwnerName() = 0;
    virtual void setOwnerName(const std::string& name) = 0;
    virtual std::string getServerHost() = 0;
    virtual std::string getServerDisplayName() = 0;
    virtual std::string getServerLogin() = 0;
    virtual std::string getServerIdentity() = 0;
    // The kind's local tab line.
    virtual std::string getLocalLine() = 0;
    // File actions this record allows (computed once, again while it is 0).
    virtual unsigned getAction() = 0;
    // One of ENUM_ORIGIN.
    virtual int getOrigin() = 0;
    // TYPE_NONE when the record is in no folder.
    virtual IFaxFolder::ENUM_TYPE getFolderType() = 0;
    // False when the record is in no folder.
    virtual bool isFolderCategory(IFaxFolder::ENUM_CATGORY category) = 0;
    // Job number, fax file name or file id.
    virtual std::string getServerId() = 0;
    // Name of the local copy of the record's document.
    virtual std::string getLocalFileName() = 0;
    // Bits: 1 unread, 2 new, 4 handed on.
    virtual int getStatus() = 0;
    virtual bool isServerRecord() = 0;
    // New caller data the caller deletes; null for kinds without caller data.
    virtual PHONE_DATA* newPhoneData() = 0;
};
