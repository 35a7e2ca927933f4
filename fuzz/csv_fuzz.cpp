// Comma-separated address lists as the user imports them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dial/csvtext.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::string>> records;
    std::string error;
    const std::string path = fuzz::writeInput("book.csv", data, size);
    if (CCsvText::ReadFile(path, 0, records, error)) {
        // What reads back is written out and read again unchanged.
        std::string text;
        for (const auto& record : records)
            text += CCsvText::FormatLine(record);
        std::vector<std::vector<std::string>> again;
        if (!CCsvText::Parse(text, 0, again, error) || again != records)
            __builtin_trap();
    }
    return 0;
}
