/*
 * A system address-book provider for the tests: a fixed tree of containers, distribution lists
 * and contacts behind the provider interface. It counts every object and buffer it hands out so
 * that a test can check that the caller gave all of them back.
 *
 * Tree (entry ids are 4-byte numbers):
 *   hierarchy of the root: "Contacts" (10, depth 0), "Friends" (11, depth 1),
 *                          "Nested" (12, depth 2)
 *   10: Eve (104)
 *   11: Alice (100), "Team" list (200), Carol (102, properties unreadable), a folder (300)
 *   200: Bob (101), Alice (100)
 *   12: Dave (103)
 */
#include <stdlib.h>
#include <string.h>

#include "dial/wabprovider.h"

/* The scenario takes effect in three places: childrenOf swaps a child list, childCount shortens
   the root's, and WABOpen fails or leaves out the book. */
enum {
    SCENARIO_NORMAL = 0,
    SCENARIO_OPEN_FAILS = 1,
    SCENARIO_ONLY_TOP_CONTAINER = 2, /* the hierarchy holds only the depth-0 container */
    SCENARIO_LIST_HOLDS_ITSELF = 3,  /* Friends holds list 201, which holds itself and Bob */
    SCENARIO_NO_ADDRBOOK = 4,        /* WABOpen succeeds but gives no address book */
};

/* Read at each call and not stored in the objects, so a change also affects tables and entries
   that are already open. */
static int g_scenario;
/* Raised only in allocate and lowered by the release functions and objectFreeBuffer. Nothing here
   resets it, so a leak in one test carries over to later ones in the same process. */
static int g_outstanding;
static char g_fileName[4096];
static uint32_t g_flags;

void FaxWabTestSetScenario(int scenario) {
    g_scenario = scenario;
}
int FaxWabTestOutstanding(void) {
    return g_outstanding;
}
const char* FaxWabTestFileName(void) {
    return g_fileName;
}
uint32_t FaxWabTestFlags(void) {
    return g_flags;
}

/* All memory handed out must come from here, or the count goes wrong. Zeroed memory leaves unset
   fields at 0, and a size of 0 still takes one byte, so an empty row array is a real buffer that
   has to be given back. */
static void* allocate(size_t size) {
    ++g_outstanding;
    return calloc(1, size ? size : 1);
}

/* ---- entries ---- */

typedef struct Entry {
    uint32_t id;
    uint32_t type;
    uint32_t depth;
    /* The name shown in table rows. For Alice and Bob it differs from the display name in props
       ("Alice (row)" against "Alice"), so a test can tell which source the caller used. */
    const char* name;
    const uint32_t* children; /* zero-terminated */
    /* NULL makes propGetProps fail, which is how Carol becomes unreadable. */
    const WAB_PROPVALUE* props;
    uint32_t propCount;
} Entry;

/* One property a line. */
/* clang-format off */
#define STR(tag, text) {(tag), {.lpszA = (char*)(text)}}
static const WAB_PROPVALUE kAlice[] = {
    STR(WAB_PR_DISPLAY_NAME, "Alice"),
    STR(WAB_PR_EMAIL_ADDRESS, "alice@example.com"),
    STR(WAB_PR_HOME_FAX_NUMBER, "home-fax-a"),
    STR(WAB_PR_TITLE, "Engineer"),
    {0x3A4F0003u, {.l = 7}}, /* a nickname tag of another type is not a text */
};
/* Fills many fields with differing values, so that two numbers mixed up by the caller would show. */
static const WAB_PROPVALUE kBob[] = {
    STR(WAB_PR_DISPLAY_NAME, "Bob 王"),
    STR(WAB_PR_NICKNAME, "Bobby"),
    STR(WAB_PR_BUSINESS_FAX_NUMBER, "010-1"),
    STR(WAB_PR_BUSINESS_TELEPHONE_NUMBER, "010-2"),
    STR(WAB_PR_HOME_TELEPHONE_NUMBER, "010-3"),
    STR(WAB_PR_HOME_FAX_NUMBER, "010-4"),
    STR(WAB_PR_MOBILE_TELEPHONE_NUMBER, "139"),
    STR(WAB_PR_EMAIL_ADDRESS, "bob@example.com"),
    STR(WAB_PR_COMPANY_NAME, "Acme"),
    STR(WAB_PR_HOME_ADDRESS_CITY, "Beijing"),
};
static const WAB_PROPVALUE kDave[] = {
    STR(WAB_PR_DISPLAY_NAME, "Dave"),
    STR(WAB_PR_COMPANY_NAME, "Nested Co"),
};
static const WAB_PROPVALUE kEve[] = {STR(WAB_PR_DISPLAY_NAME, "Eve")};
/* clang-format on */

static const uint32_t kRootKids[] = {10, 11, 12, 0};
static const uint32_t kTopKids[] = {104, 0};
/* Alice (100) is listed here and in kTeamKids, which is why a full walk meets her twice. */
static const uint32_t kFriendsKids[] = {100, 200, 102, 300, 0};
static const uint32_t kFriendsLoopKids[] = {201, 0};
static const uint32_t kTeamKids[] = {101, 100, 0};
/* The list names itself before Bob, so a caller that follows lists without remembering them would
   never reach him. */
static const uint32_t kLoopKids[] = {201, 101, 0};
static const uint32_t kNestedKids[] = {103, 0};

/* Works on true arrays only; for a pointer, sizeof would give the size of the pointer. */
#define COUNT(a) (uint32_t)(sizeof(a) / sizeof((a)[0]))
/* Ids must be unique and not 0, since 0 ends the child lists. Each id used in a child list needs a
   row here, because tableQueryRows uses the entry it finds without testing for NULL. */
static const Entry kEntries[] = {
    {1, WAB_OBJ_ABCONT, 0, "root", kRootKids, NULL, 0},
    {10, WAB_OBJ_ABCONT, 0, "Contacts", kTopKids, NULL, 0},
    {11, WAB_OBJ_ABCONT, 1, "Friends", kFriendsKids, NULL, 0},
    {12, WAB_OBJ_ABCONT, 2, "Nested", kNestedKids, NULL, 0},
    {100, WAB_OBJ_MAILUSER, 0, "Alice (row)", NULL, kAlice, COUNT(kAlice)},
    {101, WAB_OBJ_MAILUSER, 0, "Bob (row)", NULL, kBob, COUNT(kBob)},
    {102, WAB_OBJ_MAILUSER, 0, "Carol", NULL, NULL, 0},
    {103, WAB_OBJ_MAILUSER, 0, "Dave", NULL, kDave, COUNT(kDave)},
    {104, WAB_OBJ_MAILUSER, 0, "Eve", NULL, kEve, COUNT(kEve)},
    {200, WAB_OBJ_DISTLIST, 0, "Team", kTeamKids, NULL, 0},
    {201, WAB_OBJ_DISTLIST, 0, "Loop", kLoopKids, NULL, 0},
    {300, 3, 0, "a folder", NULL, NULL, 0},
};

static const Entry* findEntry(uint32_t id) {
    for (uint32_t i = 0; i < COUNT(kEntries); ++i)
        if (kEntries[i].id == id)
            return &kEntries[i];
    return NULL;
}

/* Read child lists through this function and not through e->children, or the self-holding scenario
   is missed. */
static const uint32_t* childrenOf(const Entry* e) {
    if (e->id == 11 && g_scenario == SCENARIO_LIST_HOLDS_ITSELF)
        return kFriendsLoopKids;
    return e->children;
}

static uint32_t childCount(const Entry* e) {
    const uint32_t* kids = childrenOf(e);
    uint32_t n = 0;
    while (kids && kids[n])
        ++n;
    /* The cut keeps the first child, so "Contacts" (10) has to stay first in kRootKids. */
    if (e->id == 1 && g_scenario == SCENARIO_ONLY_TOP_CONTAINER)
        n = 1; /* "Contacts" alone */
    return n;
}

/* ---- tables ---- */

typedef struct Table {
    /* Must stay the first member: a pointer to a struct is also a pointer to its first member, and
       the casts from WAB_TABLE* to Table* and the free in tableRelease rely on that. */
    WAB_TABLE base;
    const Entry* owner;
} Table;

/* There is no reference count; one release frees the table, and a second would free it twice. */
static uint32_t tableRelease(WAB_TABLE* self) {
    free(self);
    --g_outstanding;
    return 0;
}

static int32_t tableSetColumns(WAB_TABLE* self, const uint32_t* tags, uint32_t count,
                               uint32_t flags) {
    (void)self, (void)tags, (void)flags;
    /* Four is the number of properties tableQueryRows puts in each row. The tags themselves are
       not looked at. */
    return count == 4 ? WAB_S_OK : WAB_E_FAIL;
}

static int32_t tableGetRowCount(WAB_TABLE* self, uint32_t flags, uint32_t* count) {
    (void)flags;
    *count = childCount(((Table*)self)->owner);
    return WAB_S_OK;
}

/* Keeps no position, so each call starts again at the first row. The caller gets one buffer for
   the set, one for the row array and one per row, and has to free each: the four children of
   Friends make 2 + 4 = 6 buffers. */
static int32_t tableQueryRows(WAB_TABLE* self, int32_t rowCount, uint32_t flags,
                              WAB_ROWSET** rows) {
    (void)flags;
    const Entry* owner = ((Table*)self)->owner;
    const uint32_t* kids = childrenOf(owner);
    uint32_t n = childCount(owner);
    /* A negative rowCount asks for all rows; a larger one than there are children is cut down, so
       10 asked of Team gives 2. */
    if (rowCount >= 0 && (uint32_t)rowCount < n)
        n = (uint32_t)rowCount;
    WAB_ROWSET* set = allocate(sizeof *set);
    set->cRows = n;
    set->aRow = allocate(n * sizeof(WAB_ROW));
    for (uint32_t i = 0; i < n; ++i) {
        const Entry* e = findEntry(kids[i]);
        /* One buffer holds the four properties with the entry id right behind them, so freeing
           lpProps frees the id as well. */
        WAB_PROPVALUE* p = allocate(4 * sizeof(WAB_PROPVALUE) + sizeof(uint32_t));
        uint32_t* id = (uint32_t*)(p + 4);
        *id = e->id;
        p[0].ulPropTag = WAB_PR_DISPLAY_NAME;
        /* Points at the constant name, which is not a buffer of its own and must not be freed. */
        p[0].Value.lpszA = (char*)e->name;
        p[1].ulPropTag = WAB_PR_ENTRYID;
        p[1].Value.bin.cb = sizeof *id;
        p[1].Value.bin.lpb = (uint8_t*)id;
        p[2].ulPropTag = WAB_PR_OBJECT_TYPE;
        p[2].Value.l = (int32_t)e->type;
        p[3].ulPropTag = WAB_PR_DEPTH;
        p[3].Value.l = (int32_t)e->depth;
        set->aRow[i].cValues = 4;
        set->aRow[i].lpProps = p;
    }
    *rows = set;
    return WAB_S_OK;
}

/* The functions are matched by position, so their order has to follow the members of
   WAB_TABLE_VTBL. */
static const WAB_TABLE_VTBL kTableVtbl = {tableRelease, tableSetColumns, tableGetRowCount,
                                          tableQueryRows};

/* ---- opened entries ---- */

typedef struct Prop {
    WAB_PROP base;
    const Entry* entry;
} Prop;

static uint32_t propRelease(WAB_PROP* self) {
    free(self);
    --g_outstanding;
    return 0;
}

static int32_t propGetProps(WAB_PROP* self, const uint32_t* tags, uint32_t count, uint32_t flags,
                            uint32_t* valueCount, WAB_PROPVALUE** values) {
    (void)count, (void)flags;
    const Entry* e = ((Prop*)self)->entry;
    /* Only a request for all properties, with tags NULL, is answered. */
    if (tags || !e->props)
        return WAB_E_FAIL;
    *values = allocate(e->propCount * sizeof(WAB_PROPVALUE));
    /* Copies the values but not the texts, which still point at constants. The caller therefore
       gives back one buffer, however many texts are in it. */
    memcpy(*values, e->props, e->propCount * sizeof(WAB_PROPVALUE));
    *valueCount = e->propCount;
    return WAB_S_OK;
}

static int32_t makeTable(const Entry* owner, WAB_TABLE** table) {
    Table* t = allocate(sizeof *t);
    t->base.lpVtbl = &kTableVtbl;
    t->owner = owner;
    *table = &t->base;
    return WAB_S_OK;
}

static int32_t propGetHierarchyTable(WAB_PROP* self, uint32_t flags, WAB_TABLE** table) {
    const Entry* e = ((Prop*)self)->entry;
    /* Only the root has a hierarchy, and only for the flag that returns nested containers in one
       flat table with their depths. */
    if (e->id != 1 || flags != WAB_CONVENIENT_DEPTH)
        return WAB_E_FAIL;
    return makeTable(e, table);
}

static int32_t propGetContentsTable(WAB_PROP* self, uint32_t flags, WAB_TABLE** table) {
    const Entry* e = ((Prop*)self)->entry;
    /* The root is a container by type, so it needs its own test to be refused contents. */
    if (flags != 0 || (e->type != WAB_OBJ_ABCONT && e->type != WAB_OBJ_DISTLIST) || e->id == 1)
        return WAB_E_FAIL;
    return makeTable(e, table);
}

static const WAB_PROP_VTBL kPropVtbl = {propRelease, propGetProps, propGetHierarchyTable,
                                        propGetContentsTable};

/* ---- address book and object ---- */

static uint32_t bookRelease(WAB_ADDRBOOK* self) {
    free(self);
    --g_outstanding;
    return 0;
}

/* Names "Contacts" as the personal address book. The id lies in a counted buffer that the caller
   has to give back. */
static int32_t bookGetPAB(WAB_ADDRBOOK* self, uint32_t* size, uint8_t** entryId) {
    (void)self;
    uint32_t* id = allocate(sizeof *id);
    *id = 10;
    *size = sizeof *id;
    *entryId = (uint8_t*)id;
    return WAB_S_OK;
}

static int32_t bookOpenEntry(WAB_ADDRBOOK* self, uint32_t size, const uint8_t* entryId,
                             const WAB_GUID* iid, uint32_t flags, uint32_t* objType,
                             WAB_PROP** entry) {
    (void)self;
    static const WAB_GUID kDistList = WAB_IID_DISTLIST_INIT;
    static const WAB_GUID kContainer = WAB_IID_ABCONTAINER_INIT;
    /* With size 0 the id stays 1 and the root opens. The root also skips the interface and access
       checks below, which require a size other than 0. */
    uint32_t id = 1;
    if (size != 0) {
        if (size != sizeof id || !entryId)
            return WAB_E_FAIL;
        /* Copied byte by byte because the caller's id need not be aligned for a uint32_t. */
        memcpy(&id, entryId, sizeof id);
    }
    /* A well-formed id that is not in the tree fails here, before anything is allocated. */
    const Entry* e = findEntry(id);
    if (!e)
        return WAB_E_FAIL;
    /* Lists and containers open only with their own interface and best access. */
    if (size != 0 && e->type == WAB_OBJ_DISTLIST &&
        (!iid || memcmp(iid, &kDistList, sizeof *iid) != 0 || flags != WAB_BEST_ACCESS))
        return WAB_E_FAIL;
    if (size != 0 && e->type == WAB_OBJ_ABCONT &&
        (!iid || memcmp(iid, &kContainer, sizeof *iid) != 0 || flags != WAB_BEST_ACCESS))
        return WAB_E_FAIL;
    Prop* p = allocate(sizeof *p);
    p->base.lpVtbl = &kPropVtbl;
    p->entry = e;
    *objType = e->type;
    *entry = &p->base;
    return WAB_S_OK;
}

static const WAB_ADDRBOOK_VTBL kBookVtbl = {bookRelease, bookGetPAB, bookOpenEntry};

static uint32_t objectRelease(WAB_OBJECT* self) {
    free(self);
    --g_outstanding;
    return 0;
}

static void objectFreeBuffer(WAB_OBJECT* self, void* buffer) {
    (void)self;
    /* NULL is accepted and leaves the count alone, so the count falls only for real buffers. */
    if (buffer) {
        free(buffer);
        --g_outstanding;
    }
}

static const WAB_OBJECT_VTBL kObjectVtbl = {objectRelease, objectFreeBuffer};

int32_t WABOpen(WAB_ADDRBOOK** addrBook, WAB_OBJECT** wabObject, WAB_PARAM* param,
                uint32_t reserved) {
    (void)reserved;
    if (!param || param->cbSize != sizeof(WAB_PARAM))
        return WAB_E_FAIL;
    /* At most 4095 characters are copied. The last byte of the static array is never written and
       stays 0, so a longer name is cut but still terminated. */
    strncpy(g_fileName, param->szFileName ? param->szFileName : "", sizeof g_fileName - 1);
    /* Name and flags are recorded before the scenario is looked at, so they can be read even when
       the open fails. */
    g_flags = param->ulFlags;
    if (g_scenario == SCENARIO_OPEN_FAILS)
        return WAB_E_FAIL;
    /* The object is handed out before the address book is decided on, so a caller that gets no
       book still has this one to release. */
    WAB_OBJECT* object = allocate(sizeof *object);
    object->lpVtbl = &kObjectVtbl;
    *wabObject = object;
    if (g_scenario == SCENARIO_NO_ADDRBOOK) {
        *addrBook = NULL;
        return WAB_S_OK;
    }
    WAB_ADDRBOOK* book = allocate(sizeof *book);
    book->lpVtbl = &kBookVtbl;
    *addrBook = book;
    return WAB_S_OK;
}
