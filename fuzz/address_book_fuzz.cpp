// Address-book files: either the input as the whole file, or the input as the plain body of a
// book under the fuzzing password, encrypted here so that the body's fields are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dial/dialcrypto.h"
#include "dial/faxdialconfig.h"
#include "dial/faxdialphysics.h"
#include "fuzz/fuzzfiles.h"

namespace {

const char kPassword[] = "fuzz";

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A book file whose body is `body`: no key rounds, fixed seeds, AES.
std::vector<std::uint8_t> wrap(const std::uint8_t* counts, const std::uint8_t* body,
                               std::size_t size) {
    using namespace fax::dial;
    std::vector<std::uint8_t> file(CFaxDialPhysics::HEADER_SIZE + size + 16);
    put32(file, 0, 0x9AA2D903);
    put32(file, 4, 0xB54BFB65);
    put32(file, 8, 1 | 2);
    put32(file, 12, 0x00030003);
    std::memcpy(&file[48], counts, 8);  // group and entry counts
    put32(file, 120, 0);
    Sha256(body, size, &file[56]);
    unsigned char master[32], transformed[32], material[48], key[32];
    Sha256(kPassword, std::strlen(kPassword), master);
    Sha256(master, sizeof master, transformed);  // no rounds: the master key as it is
    std::memcpy(material, &file[16], 16);
    std::memcpy(material + 16, transformed, 32);
    Sha256(material, sizeof material, key);
    std::memcpy(&file[CFaxDialPhysics::HEADER_SIZE], body, size);
    std::size_t encrypted = 0;
    CbcEncrypt(CbcCipher::Aes256, key, &file[32], &file[CFaxDialPhysics::HEADER_SIZE], size,
               &encrypted);
    file.resize(CFaxDialPhysics::HEADER_SIZE + encrypted);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CFaxDialConfig::SetBookPassword(kPassword);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9)
        return 0;
    std::string path;
    if (data[0] & 1) {
        path = fuzz::writeInput("book.fad", data + 1, size - 1);
    } else {
        const std::vector<std::uint8_t> file = wrap(data + 1, data + 9, size - 9);
        path = fuzz::writeInput("book.fad", file.data(), file.size());
    }
    CFaxDialPhysics store;
    if (store.SetBookPassword() != CFaxDialPhysics::BOOK_SUCCESS)
        __builtin_trap();
    if (store.OpenBook(path.c_str()) == CFaxDialPhysics::BOOK_SUCCESS) {
        // What was read is written back and read again.
        const std::string again = path + ".again";
        if (store.SaveBook(again.c_str(), nullptr) == CFaxDialPhysics::BOOK_SUCCESS) {
            CFaxDialPhysics reread;
            reread.SetBookPassword();
            reread.OpenBook(again.c_str());
        }
    }
    return 0;
}
