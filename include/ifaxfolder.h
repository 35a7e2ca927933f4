#pragma once
// A node of the fax tree: local store files and folders, servers and their queues, archives.
// Folders belong to their parent (roots to their library) and are deleted through this
// interface only by their owner. A failing action returns FALSE (0) and leaves its reason in
// FaxErrorHelper.

#include <string>
#include <vector>

class IFaxFile;

class IFaxFolder {
public:
    enum ENUM_TYPE {
        TYPE_LOCAL_ROOT = 0,
        TYPE_ARCHIVE_STORE = 1,   // a further store file
        TYPE_PERSONAL_STORE = 2,  // the person's own store file, the local root's first child
        TYPE_LOCAL_INBOX = 4,
        TYPE_LOCAL_OUTBOX = 5,
        TYPE_LOCAL_SENT = 6,
        TYPE_LOCAL_FLOW = 7,
        TYPE_LOCAL_FAILED = 9,
        TYPE_LOCAL_TRASH = 10,
        TYPE_LOCAL_DRAFT = 11,
        TYPE_LOCAL_ARCHIVE = 12,
        TYPE_SERVER_LIST = 13,
        TYPE_SERVER = 14,
        TYPE_SERVER_INBOX = 15,
        TYPE_SERVER_OUTBOX = 16,
        TYPE_SERVER_SENT = 17,
        TYPE_SERVER_FLOW = 18,
        TYPE_SERVER_ARCHIVE = 19,
        TYPE_SERVER_LOG = 20,
        TYPE_ARCHIVE_RECEIVED = 23,
        TYPE_ARCHIVE_OUTBOX = 24,
        TYPE_ARCHIVE_DONE = 25,
        TYPE_ARCHIVE_LOG = 26,
        TYPE_NONE = 27,  // a record that is in no folder answers this
        TYPE_SERVER_USERS = 28,
        TYPE_SERVER_CONFIG = 29,
        TYPE_SERVER_CONTACTS = 30,
    };

    enum ENUM_STATE {
        STATE_LEAF = 0,          // never has children
        STATE_NOT_EXPANDED = 1,  // children are built on first use
        STATE_EMPTY = 2,         // expanded, without children
        STATE_HAS_CHILDREN = 3,
    };

    enum ENUM_CATGORY {
        CATGORY_LOCAL = 0,
        CATGORY_SERVER = 1,
        CATGORY_ARCHIVE = 2,  // a folder of an archive file
        CATGORY_FILES = 3,    // holds records
    };

    // Sub-code of ACTION_EXPAND: how the expansion was asked for.
    enum ENUM_EXPAND {
        EXPAND_REQUESTED = 0,
        EXPAND_BY_GETTER = -1,  // getChild or getChildCount needed the children
    };

    // Folder actions (handleFolder), one bit each, also the bits of getAction.
    static constexpr unsigned ACTION_ADD = 0x1;  // data: IFaxFolder** receives the new child
    static constexpr unsigned ACTION_REMOVE = 0x2;
    static constexpr unsigned ACTION_DELETE = 0x4;
    static constexpr unsigned ACTION_EMPTY_TRASH = 0x8;
    static constexpr unsigned ACTION_EXPAND = 0x10;  // sub-code: ENUM_EXPAND
    static constexpr unsigned ACTION_MOVE = 0x20;
    static constexpr unsigned ACTION_RENAME = 0x40;      // text: the new name
    static constexpr unsigned ACTION_LIST_FILES = 0x80;  // data: std::vector<IFaxFile*>*
    static constexpr unsigned ACTION_STORE_FILE = 0x100;
    static constexpr unsigned ACTION_OPEN_SESSION = 0x200;
    static constexpr unsigned ACTION_SERVER_LOG = 0x400;
    static constexpr unsigned ACTION_SERVER_SETTINGS = 0x800;
    static constexpr unsigned ACTION_SEND_RECEIVE = 0x1000;
    static constexpr unsigned ACTION_USER_ADMIN = 0x4000;
    // Deletes one user's records; data: IFaxUser::USER_DATA* naming the owner.
    static constexpr unsigned ACTION_DELETE_USER_FILES = 0x8000;

    // File actions (handleFiles): the same bit values with meanings of their own.
    static constexpr unsigned FILE_RESUBMIT = 0x1;
    static constexpr unsigned FILE_KILL = 0x2;
    static constexpr unsigned FILE_SUSPEND = 0x4;
    static constexpr unsigned FILE_RELEASE = 0x8;
    static constexpr unsigned FILE_INTERRUPT = 0x10;
    static constexpr unsigned FILE_MODIFY = 0x20;
    static constexpr unsigned FILE_RESEND = 0x40;
    static constexpr unsigned FILE_REFRESH = 0x80;
    static constexpr unsigned FILE_UPDATE_LOCAL = 0x100;
    static constexpr unsigned FILE_RESEND_NEW = 0x200;
    static constexpr unsigned FILE_FORWARD_USERS = 0x400;
    static constexpr unsigned FILE_RESEND_EDITED = 0x800;
    static constexpr unsigned FILE_MAIL = 0x1000;
    static constexpr unsigned FILE_MOVE = 0x2000;
    static constexpr unsigned FILE_COPY = 0x4000;
    static constexpr unsigned FILE_DELETE = 0x8000;
    static constexpr unsigned FILE_DELETE_PERMANENT = 0x10000;
    static constexpr unsigned FILE_RESTORE = 0x20000;
    static constexpr unsigned FILE_ADD_SENDER = 0x40000;
    static constexpr unsigned FILE_MARK_READ = 0x80000;
    static constexpr unsigned FILE_MARK_UNREAD = 0x100000;
    static constexpr unsigned FILE_SET_MEMO = 0x200000;
    static constexpr unsigned FILE_OPEN = 0x400000;
    static constexpr unsigned FILE_KEEP_LOCAL = 0x800000;
    static constexpr unsigned FILE_PROPERTIES = 0x1000000;

    virtual ~IFaxFolder() = default;

    // Mask of the actions the folder offers now.
    virtual unsigned getAction() = 0;
    virtual std::string getCaption() = 0;
    // Child at `index`, built on first use; null when there is none. Borrowed.
    virtual IFaxFolder* getChild(unsigned index) = 0;
    virtual int getChildCount() = 0;
    // Records held; 0 for folders that hold none.
    virtual int getFileCount() = 0;
    // "\A\B" form: one more leading backslash per level below the root.
    virtual std::string getFullPath() = 0;
    // Null for a root. Borrowed.
    virtual IFaxFolder* getParent() = 0;
    // The folder's own path component.
    virtual std::string getPath() = 0;
    virtual ENUM_STATE getState() = 0;
    virtual ENUM_TYPE getType() = 0;
    virtual int getUnreadCount() = 0;
    // Runs a folder action; TRUE on success.
    virtual int handleFolder(unsigned action, int subCode, const std::string& text, void* data) = 0;
    // Runs a file action on the records named; records it makes go to `files` (caller's).
    virtual int handleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                            unsigned action, int subCode, const std::string& text, void* data) = 0;
    // Runs a file action on records of this folder; the records stay the caller's.
    virtual int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                            const std::string& text, void* data) = 0;
    virtual int isCatgory(ENUM_CATGORY category) = 0;
};
