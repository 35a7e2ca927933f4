// Runs the fuzz target over a corpus in the normal build: each file as it is, cut at every
// sector boundary, and with bytes flipped in its first two sectors and across the rest.
//   FaxCompoundFileCorpus FILE...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    long inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        run(file);
        for (std::size_t cut = 0; cut < file.size(); cut += 512, ++inputs)
            run(file.substr(0, cut));
        for (std::size_t at = 0; at < file.size(); at += at < 1024 ? 1 : 97) {
            for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
                std::string damaged = file;
                damaged[at] = static_cast<char>(damaged[at] ^ flip);
                run(damaged);
                ++inputs;
            }
        }
    }
    std::printf("%ld inputs read\n", inputs);
    return 0;
}
