#ifndef FAXDIAL_WABPROVIDER_H
#define FAXDIAL_WABPROVIDER_H
/*
 * Interface of a system address-book provider: a shared library, named by the default value of
 * the machine registry key "Software\Microsoft\WAB\DLLPath", that exports WAB_OPEN_NAME with
 * the type WAB_OPEN_FN. Plain C so that providers can be written in any language.
 *
 * Objects are structures whose first member points to their table of operations; the caller
 * passes the object itself as the first argument. Every object handed out is released by the
 * caller with its Release; every buffer handed out (entry ids, row sets, rows' property arrays,
 * property arrays) is freed by the caller with WAB_OBJECT's FreeBuffer. Results are 0 for
 * success. Texts are UTF-8 and zero-terminated.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WAB_OPEN_NAME "WABOpen"

#define WAB_S_OK 0
#define WAB_E_FAIL (-2147467259) /* 0x80004005 */

/* flags */
#define WAB_BEST_ACCESS 0x00000010u      /* OpenEntry */
#define WAB_CONVENIENT_DEPTH 0x00000001u /* GetHierarchyTable */
#define WAB_ENABLE_PROFILES 0x00400000u  /* WAB_PARAM.ulFlags */

/* object types (property WAB_PR_OBJECT_TYPE, OpenEntry's objType) */
#define WAB_OBJ_ABCONT 4u   /* container (folder) */
#define WAB_OBJ_MAILUSER 6u /* contact */
#define WAB_OBJ_DISTLIST 8u /* distribution list */

/* property types (low 16 bits of a tag) and tags */
#define WAB_PT_LONG 0x0003u
#define WAB_PT_STRING8 0x001Eu
#define WAB_PT_BINARY 0x0102u

#define WAB_PR_ENTRYID 0x0FFF0102u
#define WAB_PR_OBJECT_TYPE 0x0FFE0003u
#define WAB_PR_DEPTH 0x30050003u
#define WAB_PR_DISPLAY_NAME 0x3001001Eu
#define WAB_PR_EMAIL_ADDRESS 0x3003001Eu
#define WAB_PR_BUSINESS_TELEPHONE_NUMBER 0x3A08001Eu
#define WAB_PR_HOME_TELEPHONE_NUMBER 0x3A09001Eu
#define WAB_PR_COMPANY_NAME 0x3A16001Eu
#define WAB_PR_TITLE 0x3A17001Eu
#define WAB_PR_DEPARTMENT_NAME 0x3A18001Eu
#define WAB_PR_OFFICE_LOCATION 0x3A19001Eu
#define WAB_PR_MOBILE_TELEPHONE_NUMBER 0x3A1C001Eu
#define WAB_PR_BUSINESS_FAX_NUMBER 0x3A24001Eu
#define WAB_PR_HOME_FAX_NUMBER 0x3A25001Eu
#define WAB_PR_BUSINESS_ADDRESS_COUNTRY 0x3A26001Eu
#define WAB_PR_BUSINESS_ADDRESS_CITY 0x3A27001Eu
#define WAB_PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE 0x3A28001Eu
#define WAB_PR_BUSINESS_ADDRESS_STREET 0x3A29001Eu
#define WAB_PR_BUSINESS_ADDRESS_POSTAL_CODE 0x3A2A001Eu
#define WAB_PR_NICKNAME 0x3A4F001Eu
#define WAB_PR_PERSONAL_HOME_PAGE 0x3A50001Eu
#define WAB_PR_BUSINESS_HOME_PAGE 0x3A51001Eu
#define WAB_PR_HOME_ADDRESS_CITY 0x3A59001Eu
#define WAB_PR_HOME_ADDRESS_COUNTRY 0x3A5A001Eu
#define WAB_PR_HOME_ADDRESS_POSTAL_CODE 0x3A5B001Eu
#define WAB_PR_HOME_ADDRESS_STATE_OR_PROVINCE 0x3A5C001Eu
#define WAB_PR_HOME_ADDRESS_STREET 0x3A5D001Eu

typedef struct WAB_GUID {
    uint8_t data[16];
} WAB_GUID;

/* Interface ids passed to OpenEntry, as byte initialisers. */
/* clang-format off */
#define WAB_IID_DISTLIST_INIT \
    {{0x0E, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
#define WAB_IID_ABCONTAINER_INIT \
    {{0x0D, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
/* clang-format on */

typedef struct WAB_BINARY {
    uint32_t cb;
    uint8_t* lpb;
} WAB_BINARY;

typedef struct WAB_PROPVALUE {
    uint32_t ulPropTag;
    union {
        int32_t l;      /* WAB_PT_LONG */
        char* lpszA;    /* WAB_PT_STRING8 */
        WAB_BINARY bin; /* WAB_PT_BINARY */
    } Value;
} WAB_PROPVALUE;

typedef struct WAB_ROW {
    uint32_t cValues;
    WAB_PROPVALUE* lpProps; /* freed with FreeBuffer */
} WAB_ROW;

typedef struct WAB_ROWSET {
    uint32_t cRows;
    WAB_ROW* aRow; /* freed with FreeBuffer, after each row's lpProps */
} WAB_ROWSET;

typedef struct WAB_TABLE WAB_TABLE;
typedef struct WAB_TABLE_VTBL {
    uint32_t (*Release)(WAB_TABLE* self);
    int32_t (*SetColumns)(WAB_TABLE* self, const uint32_t* tags, uint32_t count, uint32_t flags);
    int32_t (*GetRowCount)(WAB_TABLE* self, uint32_t flags, uint32_t* count);
    int32_t (*QueryRows)(WAB_TABLE* self, int32_t rowCount, uint32_t flags, WAB_ROWSET** rows);
} WAB_TABLE_VTBL;
struct WAB_TABLE {
    const WAB_TABLE_VTBL* lpVtbl;
};

/* An opened entry: a container, a distribution list or a contact. */
typedef struct WAB_PROP WAB_PROP;
typedef struct WAB_PROP_VTBL {
    uint32_t (*Release)(WAB_PROP* self);
    /* tags NULL: every property of the entry. */
    int32_t (*GetProps)(WAB_PROP* self, const uint32_t* tags, uint32_t count, uint32_t flags,
                        uint32_t* valueCount, WAB_PROPVALUE** values);
    int32_t (*GetHierarchyTable)(WAB_PROP* self, uint32_t flags, WAB_TABLE** table);
    int32_t (*GetContentsTable)(WAB_PROP* self, uint32_t flags, WAB_TABLE** table);
} WAB_PROP_VTBL;
struct WAB_PROP {
    const WAB_PROP_VTBL* lpVtbl;
};

typedef struct WAB_ADDRBOOK WAB_ADDRBOOK;
typedef struct WAB_ADDRBOOK_VTBL {
    uint32_t (*Release)(WAB_ADDRBOOK* self);
    /* Entry id of the personal address book. */
    int32_t (*GetPAB)(WAB_ADDRBOOK* self, uint32_t* entryIdSize, uint8_t** entryId);
    /* No entry id: the root container. iid may be NULL. */
    int32_t (*OpenEntry)(WAB_ADDRBOOK* self, uint32_t entryIdSize, const uint8_t* entryId,
                         const WAB_GUID* iid, uint32_t flags, uint32_t* objType, WAB_PROP** entry);
} WAB_ADDRBOOK_VTBL;
struct WAB_ADDRBOOK {
    const WAB_ADDRBOOK_VTBL* lpVtbl;
};

typedef struct WAB_OBJECT WAB_OBJECT;
typedef struct WAB_OBJECT_VTBL {
    uint32_t (*Release)(WAB_OBJECT* self);
    void (*FreeBuffer)(WAB_OBJECT* self, void* buffer);
} WAB_OBJECT_VTBL;
struct WAB_OBJECT {
    const WAB_OBJECT_VTBL* lpVtbl;
};

typedef struct WAB_PARAM {
    uint32_t cbSize; /* sizeof(WAB_PARAM) */
    void* hwnd;
    char* szFileName;
    uint32_t ulFlags;
    WAB_GUID guidPSExt;
} WAB_PARAM;

typedef int32_t (*WAB_OPEN_FN)(WAB_ADDRBOOK** addrBook, WAB_OBJECT** wabObject, WAB_PARAM* param,
                               uint32_t reserved);

#ifdef __cplusplus
}
#endif

#endif
