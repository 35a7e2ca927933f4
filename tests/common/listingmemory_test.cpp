// Records a listing parse makes share large blocks: each record still lives on its own, after its
// neighbours, its listing and the thread that parsed it, and the blocks go back once the last
// record in them is deleted.

#include "common/internal/listingmemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "tests/common/recordfakes.h"
#include "tests/support/listingline.h"

namespace {

using fax::records::listingBlockBytes;

std::string sendLine(int job) {
    return fax::test::listingLine(CFaxSendFileData::getListFormat(),
                                  {{'j', std::to_string(job)},
                                   {'R', "Müller & Söhne GmbH, Einkauf " + std::to_string(job)},
                                   {'S', "张伟"},
                                   {'a', "D"},
                                   {'o', "alice"},
                                   {'s', job % 3 ? "" : "Busy signal detected"},
                                   {'t', "2026.10.25 02:30:00"},
                                   {'v', "+49 30 " + std::to_string(1000000 + job)}});
}

std::string recvLine(int file) {
    return fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                  {{'f', "fax" + std::to_string(file) + ".tif"},
                                   {'i', "Ólafur Jónsson"},
                                   {'o', "bob"},
                                   {'p', "2"},
                                   {'s', "+354 1 " + std::to_string(file)},
                                   {'t', "2026.10.25 02:30"}});
}

struct Listed {
    std::unique_ptr<IFaxFile> record;
    std::string localLine;  // as made right after the parse
};

TEST(ListingMemory, RecordsOutliveTheirNeighboursListingAndThread) {
    FakeAccount account("001122334455", "fax.example", "alice");
    FakeFolder outbox(IFaxFolder::TYPE_SERVER_OUTBOX, "outbox");
    FakeFolder inbox(IFaxFolder::TYPE_SERVER_INBOX, "inbox");
    const std::size_t before = listingBlockBytes();

    // Enough records of both kinds for several blocks, parsed by a thread that then ends.
    std::vector<Listed> listed;
    std::thread parser([&] {
        for (int i = 0; i < 6000; ++i) {
            IFaxFile* record =
                i % 2 ? FaxFileHelper::parseServerJobLine(&outbox, &account, nullptr, sendLine(i))
                      : FaxFileHelper::parseServerJobLine(&inbox, &account, nullptr, recvLine(i));
            ASSERT_NE(record, nullptr) << i;
            listed.push_back({std::unique_ptr<IFaxFile>(record), record->getLocalLine()});
        }
    });
    parser.join();
    ASSERT_EQ(listed.size(), 6000u);
    EXPECT_GE(listingBlockBytes(), before + (std::size_t{4} << 20));

    // Another thread deletes all but a few, in no order; the few lie in different blocks.
    const std::vector<std::size_t> kept = {0, 1, 2999, 5998, 5999};
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (std::find(kept.begin(), kept.end(), i) == kept.end())
            order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::thread deleter([&] {
        for (std::size_t i : order)
            listed[i].record.reset();
    });
    deleter.join();

    for (std::size_t i : kept) {
        SCOPED_TRACE(i);
        IFaxFile* record = listed[i].record.get();
        EXPECT_EQ(record->getLocalLine(), listed[i].localLine);
        EXPECT_EQ(record->getServerHost(), "fax.example");
        // Changed after the parse: the new text is kept beside the block's.
        const std::string name = "Dr. Anna-Lena Weiß, Buchhaltung und Rechnungswesen " +
                                 std::string(200, 'x') + std::to_string(i);
        record->setOwnerName(name);
        EXPECT_EQ(record->getOwnerName(), name);
    }
    EXPECT_GT(listingBlockBytes(), before);
    for (std::size_t i : kept)
        listed[i].record.reset();
    EXPECT_EQ(listingBlockBytes(), before);
}

// A short listing holds a small block only, a record made on its own none (a block would keep
// its pages for those few records).
TEST(ListingMemory, ShortListingsAndLoneRecordsHoldLittle) {
    FakeAccount account("001122334455", "fax.example", "alice");
    FakeFolder outbox(IFaxFolder::TYPE_SERVER_OUTBOX, "outbox");
    const std::size_t before = listingBlockBytes();
    std::vector<std::unique_ptr<IFaxFile>> records;
    std::thread parser([&] {
        for (int i = 0; i < 3; ++i)
            records.emplace_back(
                FaxFileHelper::parseServerJobLine(&outbox, &account, nullptr, sendLine(i)));
    });
    parser.join();
    EXPECT_GT(listingBlockBytes(), before);
    EXPECT_LE(listingBlockBytes(), before + (std::size_t{64} << 10));
    records.clear();
    EXPECT_EQ(listingBlockBytes(), before);

    auto* data = new CFaxSendFileData;
    data->setSender("Søren Østergaard");
    EXPECT_EQ(listingBlockBytes(), before);
    EXPECT_EQ(data->getSender(), "Søren Østergaard");
    delete data;
}

}  // namespace
