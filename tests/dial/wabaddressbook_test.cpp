/*
 * Runs WAB::AddressBook against the test provider, a small fixed address book that counts what it
 * hands out. The order is the same throughout: choose the provider path or scenario, Open,
 * GetItems to read the tree, then Flatten to list its contacts. Failing opens and odd trees are
 * covered beside the normal one. After Release, or after a failed Open, the provider's count must
 * be back at 0, which shows that objects and buffers were returned on those paths too.
 */
#include "dial/wabaddressbook.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "common/faxapputils.h"
#include "dialiotestutil.h"
#include "wabtestprovider.h"

namespace {

using Item = WAB::AddressBook::ITEM;

class WabAddressBook : public WabProviderTest {};

TEST_F(WabAddressBook, ReadsTheTreeAndFlattensItDepthFirst) {
    WAB::AddressBook book;
    ASSERT_TRUE(book.Open());
    // The provider records the name and flags passed to WABOpen, so this checks what the book
    // asked for.
    EXPECT_EQ(std::string(m_provider.fileName()),
              CFaxAppUtils::getLocalDataDir() + "person/addrbook.wab");
    EXPECT_EQ(m_provider.flags(), WAB_ENABLE_PROFILES);
    ASSERT_TRUE(book.GetItems());

    // The depth-0 container is passed over with its contact; the nested container is a
    // top-level item of its own.
    ASSERT_EQ(book.Items().size(), 2u);
    EXPECT_EQ(book.Items()[0]->name, "Friends");
    EXPECT_EQ(book.Items()[0]->kind, WAB::AddressBook::ITEM_CONTAINER);
    EXPECT_EQ(book.Items()[1]->name, "Nested");
    EXPECT_EQ(book.Items()[1]->depth, 2u);

    // Flatten gives plain pointers to items, so everything read through them is read before the
    // Release below.
    const std::vector<const Item*> contacts = book.Flatten();
    std::vector<std::string> names, parents;
    for (const Item* c : contacts) {
        names.push_back(c->texts.name);
        parents.push_back(c->parent ? c->parent->name : "");
    }
    // Alice twice: from the container and from the list inside it; Carol (unreadable) and the
    // entry of an unknown type are passed over.
    EXPECT_EQ(names, (std::vector<std::string>{"Alice", "Bob 王", "Alice", "Dave"}));
    // The walk takes Alice in Friends, goes down into Team for Bob and Alice, and then moves on to
    // Nested for Dave. Each parent is the nearest list or container.
    EXPECT_EQ(parents, (std::vector<std::string>{"Friends", "Team", "Team", "Nested"}));
    EXPECT_EQ(contacts[1]->parent->parent->name, "Friends");

    const WAB::AddressBook::CONTACT_TEXTS& alice = contacts[0]->texts;
    EXPECT_EQ(alice.nickname, "");  // its nickname tag is not a text
    EXPECT_EQ(alice.businessFax, "");
    EXPECT_EQ(alice.homeFax, "home-fax-a");
    EXPECT_EQ(alice.title, "Engineer");
    EXPECT_EQ(contacts[1]->texts.homeCity, "Beijing");

    // The book is still in scope and its destructor has not run, so it has to be released by hand
    // before the count is read.
    book.Release();
    EXPECT_EQ(m_provider.outstanding(), 0) << "objects or buffers not given back";
}

TEST_F(WabAddressBook, OpenFailsWithoutAUsableProvider) {
    // The first six cases fail before a usable WABOpen is found; the last two load the test
    // provider and fail inside or just after its WABOpen.
    const struct {
        const char* name;
        std::optional<std::string> value;
        int scenario;
    } cases[] = {
        {"no provider configured", std::nullopt, kScenarioNormal},
        {"relative path", std::string("wabtestprovider.so"), kScenarioNormal},
        {"unexpanded reference", std::string("$HOME/provider.so"), kScenarioNormal},
        {"path too long", "/" + std::string(300, 'a') + "/p.so", kScenarioNormal},
        {"missing library", (m_dir / "none.so").string(), kScenarioNormal},
        {"library without WABOpen", std::string(FAX_DIAL_LIBRARY_PATH), kScenarioNormal},
        {"WABOpen fails", std::string(FAXWAB_PROVIDER_PATH), kScenarioOpenFails},
        {"no address book", std::string(FAXWAB_PROVIDER_PATH), kScenarioNoAddrBook},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetProviderPath(c.value);
        m_provider.setScenario(c.scenario);
        WAB::AddressBook book;
        EXPECT_FALSE(book.Open());
        EXPECT_FALSE(book.GetItems());
        // This matters most for "no address book": WABOpen succeeds there and hands out an object,
        // which must be given back although there is no book.
        EXPECT_EQ(m_provider.outstanding(), 0);
    }
}

TEST_F(WabAddressBook, OnlyATopContainerGivesNoContacts) {
    m_provider.setScenario(kScenarioOnlyTopContainer);
    WAB::AddressBook book;
    ASSERT_TRUE(book.Open());
    // An empty result still counts as success; only a book that did not open makes GetItems fail.
    EXPECT_TRUE(book.GetItems());
    EXPECT_TRUE(book.Flatten().empty());
}

TEST_F(WabAddressBook, AListThatHoldsItselfEnds) {
    m_provider.setScenario(kScenarioListHoldsItself);
    WAB::AddressBook book;
    ASSERT_TRUE(book.Open());
    ASSERT_TRUE(book.GetItems());
    // The list is read once: its own Bob, then the nested container's contact.
    const std::vector<const Item*> contacts = book.Flatten();
    ASSERT_EQ(contacts.size(), 2u);
    // The bound i + 1 < size checks all but the last contact and cannot wrap below zero, as size -
    // 1 would on an empty list.
    for (std::size_t i = 0; i + 1 < contacts.size(); ++i)
        EXPECT_EQ(contacts[i]->texts.name, "Bob 王");
    EXPECT_EQ(contacts.back()->texts.name, "Dave");
    book.Release();
    EXPECT_EQ(m_provider.outstanding(), 0);
}

}  // namespace
