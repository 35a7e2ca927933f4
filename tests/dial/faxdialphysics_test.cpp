// The store's tables of groups and entries.
#include "dial/faxdialphysics.h"

#include "dialtestutil.h"

#include <gtest/gtest.h>

#include <set>

using namespace dialtest;

namespace {

// Each test gets its own fixture object, so each one starts with an empty store at its default
// settings and nothing carries over between tests.
class StoreTest : public ::testing::Test {
protected:
    // The returned id is read back from the last group rather than taken from the argument,
    // because the store replaces an id of 0 with one it picks. This relies on InsertGroup
    // appending at the end of the table.
    std::uint32_t AddGroup(const std::string& name, std::uint32_t id = 0, std::uint16_t level = 0) {
        const auto g = Group(id, name, level);
        EXPECT_TRUE(m_store.InsertGroup(&g));
        return m_store.GetGroup(m_store.GetGroupCount() - 1)->id;
    }
    void AddContact(std::uint32_t groupId, const std::string& name) {
        const auto e = Contact(groupId, name);
        EXPECT_TRUE(m_store.InsertEntry(&e));
    }

    Physics m_store;
};

TEST_F(StoreTest, NewStoreDefaults) {
    EXPECT_EQ(m_store.GetRounds(), 6000u);
    EXPECT_EQ(m_store.GetCipher(), Physics::CIPHER_AES);
    EXPECT_EQ(m_store.GetGroupCapacity(), 32u);
    EXPECT_EQ(m_store.GetEntryCapacity(), 256u);
}

// Each full table grows by half: 32 groups become 32 + 16 = 48, and 256 entries become 384, then
// 384 + 192 = 576. The 385 contacts are one more than the second size holds, so the last of them,
// at index 384, forces the second growth.
TEST_F(StoreTest, TablesGrowByHalfTheirSize) {
    for (int i = 0; i < 32; ++i)
        AddGroup("g" + std::to_string(i));
    EXPECT_EQ(m_store.GetGroupCapacity(), 32u);
    const std::uint32_t last = AddGroup("g32");
    EXPECT_EQ(m_store.GetGroupCapacity(), 48u);
    for (int i = 0; i < 385; ++i)
        AddContact(last, "c" + std::to_string(i));
    EXPECT_EQ(m_store.GetEntryCapacity(), 576u) << "256, then 384, then 576";
    EXPECT_EQ(m_store.GetEntry(384)->name, "c384");

    // ResetBook drops the contents but still leaves room for at least 32 groups, while ReleaseAll
    // gives up the tables themselves. A store must stay usable after that, so the next insert has
    // to allocate the starting size again.
    m_store.ResetBook();
    EXPECT_EQ(m_store.GetGroupCount() + m_store.GetEntryCount(), 0u);
    EXPECT_GE(m_store.GetGroupCapacity(), 32u);
    m_store.ReleaseAll();
    EXPECT_EQ(m_store.GetGroupCapacity() + m_store.GetEntryCapacity(), 0u);
    AddGroup("after release");
    EXPECT_EQ(m_store.GetGroupCapacity(), 32u);
}

// The ids 0 and 0xFFFFFFFF are both reserved as invalid. Collecting the results in a set shows
// that replacements are unique: one fixed id and four replaced ones must give five different
// values.
TEST_F(StoreTest, InvalidGroupIdsAreReplacedByUnusedOnes) {
    std::set<std::uint32_t> ids{AddGroup("fixed", 12345)};
    for (std::uint32_t bad : {0u, 0xFFFFFFFFu, 0u, 0u})
        ids.insert(AddGroup("g", bad));
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(ids.count(0xFFFFFFFF), 0u);
    EXPECT_FALSE(m_store.InsertGroup(nullptr));

    // Unlike an insert, an update does not pick an id when given 0; it refuses. Index 5 fails as
    // well, since the five groups occupy indexes 0 to 4.
    auto update = Group(0, "x");
    EXPECT_FALSE(m_store.UpdateGroup(0, &update)) << "an update needs a valid id";
    update.id = 77;
    EXPECT_FALSE(m_store.UpdateGroup(5, &update));
    EXPECT_TRUE(m_store.UpdateGroup(0, &update));
    EXPECT_EQ(m_store.GetGroup(0)->id, 77u);
    EXPECT_EQ(m_store.GetGroup(0)->name, "x");
}

// The whole name has to match: "Kunde" is only the start of "Kunden" and is not found. A null name
// gives NOT_FOUND as well.
TEST_F(StoreTest, GroupIdByNameIgnoresCase) {
    const std::uint32_t id = AddGroup("Kunden");
    AddGroup("客户");
    EXPECT_EQ(m_store.GroupIdByName("kUNDEN"), id);
    EXPECT_NE(m_store.GroupIdByName("客户"), Physics::NOT_FOUND);
    EXPECT_EQ(m_store.GroupIdByName("Kunde"), Physics::NOT_FOUND);
    EXPECT_EQ(m_store.GroupIdByName(nullptr), Physics::NOT_FOUND);
}

// The first group must be at level 0, and a group may be at most one level deeper than the
// normalised level of the one before it. So 3, 1, 5 becomes 0, 1, 2: the 3 drops to 0, the 1 fits,
// and the 5 is cut to 1 + 1. Going back up is allowed, as the 0 in the second case shows.
TEST_F(StoreTest, NormaliseGroupLevels) {
    struct Case {
        std::vector<std::uint16_t> in, out;
    };
    const Case cases[] = {
        {{3, 1, 5, 2, 2}, {0, 1, 2, 2, 2}},
        {{0, 4, 4, 0, 9}, {0, 1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        m_store.ResetBook();
        for (std::uint16_t level : c.in)
            AddGroup("g", 0, level);
        m_store.NormaliseGroupLevels();
        std::vector<std::uint16_t> levels;
        for (std::uint32_t i = 0; i < m_store.GetGroupCount(); ++i)
            levels.push_back(m_store.GetGroup(i)->level);
        EXPECT_EQ(levels, c.out);
    }
}

// Only groupId decides which entries go with a group. The entry "lists b" belongs to c and merely
// names b in its member list, so it stays. With b gone, c at level 2 directly follows a at level 0
// and is pulled up to 1.
TEST_F(StoreTest, RemoveGroupTakesItsEntriesOnly) {
    const std::uint32_t a = AddGroup("a"), b = AddGroup("b", 0, 1), c = AddGroup("c", 0, 2);
    AddContact(a, "in a");
    auto member = Contact(c, "lists b");
    member.memberGroups[0] = b;
    ASSERT_TRUE(m_store.InsertEntry(&member));
    AddContact(b, "in b");

    EXPECT_FALSE(m_store.RemoveGroup(4242));
    EXPECT_EQ(m_store.GetGroupCount(), 3u);
    EXPECT_EQ(m_store.GetEntryCount(), 3u);

    EXPECT_TRUE(m_store.RemoveGroup(b));
    EXPECT_EQ(EntryNames(m_store), (std::vector<std::string>{"in a", "lists b"}));
    EXPECT_EQ(m_store.GetEntry(1)->memberGroups[0], b) << "member lists are left as they are";
    ASSERT_EQ(m_store.GetGroupCount(), 2u);
    EXPECT_EQ(m_store.GetGroup(1)->id, c);
    EXPECT_EQ(m_store.GetGroup(1)->level, 1) << "levels are normalised after the removal";
}

TEST_F(StoreTest, EntriesGetIdsAndAreFoundAndRemoved) {
    const std::uint32_t g = AddGroup("g");
    for (std::uint32_t bad : {0u, 0xFFFFFFFFu}) {
        const auto refused = Contact(bad, "refused");
        EXPECT_FALSE(m_store.InsertEntry(&refused));
    }
    EXPECT_FALSE(m_store.InsertEntry(nullptr));
    AddContact(g, "first");
    AddContact(g, "second");
    auto fixed = Contact(g, "third");
    fixed.id.fill(0xAB);
    ASSERT_TRUE(m_store.InsertEntry(&fixed));

    const auto first = m_store.GetEntry(0)->id, second = m_store.GetEntry(1)->id;
    EXPECT_NE(first, (std::array<unsigned char, 16>{}));
    EXPECT_NE(first, second);
    EXPECT_EQ(m_store.GetEntry(2)->id, fixed.id) << "an entry's own id is kept";
    EXPECT_EQ(m_store.FindEntry(second.data()), 1u);
    EXPECT_EQ(m_store.FindEntry(nullptr), Physics::NOT_FOUND);

    EXPECT_FALSE(m_store.RemoveEntry(3));
    EXPECT_TRUE(m_store.RemoveEntry(0));
    EXPECT_EQ(m_store.FindEntry(second.data()), 0u) << "the next entry takes the removed index";
    EXPECT_EQ(m_store.FindEntry(first.data()), Physics::NOT_FOUND);

    // Working on a copy keeps the id, so the update must leave it unchanged. The copied text is in
    // its stored form, not plain text, and is therefore cleared first. Index 2 is refused because
    // two entries remain after the removal.
    auto changed = *m_store.GetEntry(0);
    changed.name = "renamed";
    changed.protectedText.clear();
    EXPECT_FALSE(m_store.UpdateEntry(2, &changed));
    EXPECT_TRUE(m_store.UpdateEntry(0, &changed));
    EXPECT_EQ(m_store.GetEntry(0)->name, "renamed");
    EXPECT_EQ(m_store.GetEntry(0)->id, second);
}

// The table is a, b, twin, c, twin. The list removes the first twin and c, which makes 2; the
// unknown id matches nothing, and the second c finds no entry left. What remains, a, b and the
// later twin, keeps its order.
TEST_F(StoreTest, RemovingManyEntriesTakesOneEntryPerListedId) {
    const std::uint32_t g = AddGroup("g");
    auto shared = Contact(g, "twin");
    shared.id.fill(0x11);
    for (const char* name : {"a", "b"})
        AddContact(g, name);
    ASSERT_TRUE(m_store.InsertEntry(&shared));
    AddContact(g, "c");
    ASSERT_TRUE(m_store.InsertEntry(&shared));
    const auto a = m_store.GetEntry(0)->id, c = m_store.GetEntry(3)->id;
    std::array<unsigned char, 16> unknown{};
    unknown.fill(0x77);

    EXPECT_EQ(m_store.RemoveEntries({shared.id, c, unknown, c}), 2u);
    ASSERT_EQ(m_store.GetEntryCount(), 3u);
    EXPECT_EQ(m_store.GetEntry(0)->id, a);
    EXPECT_EQ(m_store.GetEntry(1)->name, "b");
    EXPECT_EQ(m_store.GetEntry(2)->id, shared.id) << "one listing removes the first twin only";
    EXPECT_EQ(m_store.RemoveEntries({}), 0u);
}

TEST_F(StoreTest, ProtectedTextIsNotKeptReadable) {
    const std::uint32_t g = AddGroup("g");
    auto e = Contact(g, "p");
    e.protectedText = "geheim-secret";
    ASSERT_TRUE(m_store.InsertEntry(&e));
    const auto* stored = m_store.GetEntry(0);
    // The plain length, 13 characters, is kept separately because the stored form takes 16 bytes
    // and no longer tells how long the text was.
    EXPECT_EQ(stored->protectedLength, 13u);
    EXPECT_EQ(stored->protectedText.size(), 16u);
    EXPECT_EQ(stored->protectedText.find("geheim"), std::string::npos);
}

TEST_F(StoreTest, MetaEntriesNeedAGroupAndAreTakenOutAgain) {
    Physics empty;
    empty.WriteMetaEntries();
    EXPECT_EQ(empty.GetEntryCount(), 0u) << "no group: no meta entries";

    // A user's own entry named "SYSTEM" must survive both clean-ups, so the name alone may not
    // mark an entry as a meta entry.
    const std::uint32_t g = AddGroup("g");
    AddContact(g, "SYSTEM");
    m_store.WriteMetaEntries();
    // UI state, user name, and one custom value.
    ASSERT_EQ(m_store.GetEntryCount(), 4u);
    const auto* meta = m_store.GetEntry(1);
    EXPECT_EQ(meta->title, "Meta-Info");
    EXPECT_EQ(meta->groupId, g);
    EXPECT_EQ(meta->binaryData.size(), 104u);
    EXPECT_EQ(m_store.TakeMetaEntries(false), 3u);
    EXPECT_EQ(EntryNames(m_store), std::vector<std::string>{"SYSTEM"});

    // Without streams the markers alone identify leftovers. The custom values have grown by one.
    m_store.WriteMetaEntries();
    // Index 1 is the first meta entry, right after "SYSTEM". The second write makes four of them;
    // stripping one of its stream leaves three for TakeMetaEntries and one for DropMetaLeftovers.
    auto leftover = *m_store.GetEntry(1);
    leftover.binaryData.clear();
    leftover.protectedText.clear();
    ASSERT_TRUE(m_store.UpdateEntry(1, &leftover));
    EXPECT_EQ(m_store.TakeMetaEntries(false), 3u) << "a meta entry needs its stream";
    EXPECT_EQ(m_store.DropMetaLeftovers(), 1u);
    EXPECT_EQ(EntryNames(m_store), std::vector<std::string>{"SYSTEM"});
}

}  // namespace
