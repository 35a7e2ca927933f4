// Store files as the local store reads them: the input is a whole store file when it begins
// with the compound-file signature, else one record stream, put into a store made for it. Every
// folder is listed and every record's header read; the single record is also wrapped and
// unwrapped, which reads its header as an export does. Damaged records must give errors, never
// a crash, a hang or a read outside what the stream holds. The normal build also runs the seed
// corpus through it (FaxStoreFileCorpus).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "platform/compoundfile/fileio.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace {

// The store's files here are thrown away after each input: waiting for the disk at every
// commit would only slow the run.
class NoWaitIo final : public fax::cfb::FileIo {
public:
    explicit NoWaitIo(std::unique_ptr<fax::cfb::FileIo> io) : io_(std::move(io)) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return io_->readAt(offset, buffer, n, got);
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        return io_->writeAt(offset, data, n);
    }
    bool writeGather(std::uint64_t offset, const Piece* pieces, std::size_t count) override {
        return io_->writeGather(offset, pieces, count);
    }
    bool setLength(std::uint64_t length) override { return io_->setLength(length); }
    std::uint64_t length() override { return io_->length(); }
    bool sync() override { return true; }

private:
    std::unique_ptr<fax::cfb::FileIo> io_;
};

const bool kNoWait = [] {
    fax::cfb::setFileIoWrapper([](std::unique_ptr<fax::cfb::FileIo> io) {
        return std::unique_ptr<fax::cfb::FileIo>(new NoWaitIo(std::move(io)));
    });
    return true;
}();

constexpr unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void readRecords(CStorageAccess& folder) {
    std::vector<CStorageFileProperty*> listed;
    folder.listRecords(&listed);
    for (CStorageFileProperty* p : listed)
        delete p;
    std::vector<std::string> names;
    folder.listRecordNames(&names);
    for (const std::string& name : names) {
        CStorageFileProperty property;
        property.setName(name);
        folder.readRecordHeader(&property);
        std::uint32_t mask = 0;
        folder.readRecordMask(name, &mask);
        std::string text;
        folder.readValue(name, &text);
    }
}

void walk(CStorageAccess& folder, int depth) {
    readRecords(folder);
    std::uint32_t bits = 0;
    folder.getStateBits(&bits, 0xFFFFFFFF);
    std::vector<std::string> folders;
    if (depth > 8 || !folder.listFolderNames(&folders))
        return;
    for (const std::string& name : folders)
        if (std::unique_ptr<CStorageAccess> sub = folder.openFolder(name))
            walk(*sub, depth + 1);
}

void storeFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("input.fsd", data, size);
    if (std::unique_ptr<CStorageAccess> root = CStorageAccess::openFile(path))
        walk(*root, 0);
}

void recordStream(const std::uint8_t* data, std::size_t size) {
    const std::string path = (fuzz::workDir() / "record.fsd").string();
    std::unique_ptr<CStorageAccess> root = CStorageAccess::createFile(path);
    std::unique_ptr<CStorageAccess> inbox = root ? root->createFolder("inbox") : nullptr;
    std::unique_ptr<CStorageAccess> trash = root ? root->createFolder("trash") : nullptr;
    if (!inbox || !trash)
        return;
    {
        std::unique_ptr<CStorageAccess::Stream> stream;
        if (!inbox->createRecordStream("rec", &stream))
            return;
        std::uint32_t written = 0;
        stream->write(data, static_cast<std::uint32_t>(size), &written);
    }
    readRecords(*inbox);
    std::uint32_t mask = 0, oldMask = 0;
    if (inbox->wrapRecordTo(trash.get(), "inbox\\", "rec", "rec", &mask, &oldMask) &&
        inbox->destroyElement("rec"))
        inbox->unwrapRecordFrom(trash.get(), "rec", &mask, &oldMask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0)
        storeFile(data, size);
    else
        recordStream(data, size);
    return 0;
}
