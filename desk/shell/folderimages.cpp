/*
 * Sorts folder types into shared pictures: local, server and archive folders with the same role
 * get the same position in the folder image list, and the result depends on nothing but the
 * argument.
 */
#include "desk/shell/folderimages.h"

#include "ifaxfolder.h"

// The results are positions in the image list, so they have to change together with the order of
// its pictures. An archive's received folder gives 3 like the two inboxes, and a type without a
// case of its own gives 17, which keeps the result within 0 to 17.
int folderImageIndex(int folderType) {
    switch (folderType) {
        case IFaxFolder::TYPE_LOCAL_ROOT:
            return 0;
        case IFaxFolder::TYPE_ARCHIVE_STORE:
            return 1;
        case IFaxFolder::TYPE_PERSONAL_STORE:
            return 2;
        case IFaxFolder::TYPE_LOCAL_INBOX:
        case IFaxFolder::TYPE_SERVER_INBOX:
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            return 3;
        case IFaxFolder::TYPE_LOCAL_OUTBOX:
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
            return 4;
        case IFaxFolder::TYPE_LOCAL_SENT:
        case IFaxFolder::TYPE_SERVER_SENT:
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            return 5;
        case IFaxFolder::TYPE_LOCAL_FLOW:
        case IFaxFolder::TYPE_SERVER_FLOW:
            return 6;
        case IFaxFolder::TYPE_LOCAL_FAILED:
            return 7;
        case IFaxFolder::TYPE_LOCAL_TRASH:
            return 8;
        case IFaxFolder::TYPE_LOCAL_DRAFT:
            return 9;
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
            return 10;
        case IFaxFolder::TYPE_SERVER_LIST:
            return 11;
        case IFaxFolder::TYPE_SERVER:
            return 12;
        case IFaxFolder::TYPE_SERVER_LOG:
        case IFaxFolder::TYPE_ARCHIVE_LOG:
            return 13;
        case IFaxFolder::TYPE_SERVER_USERS:
            return 14;
        case IFaxFolder::TYPE_SERVER_CONFIG:
            return 15;
        case IFaxFolder::TYPE_SERVER_CONTACTS:
            return 16;
        default:
            return 17;
    }
}
