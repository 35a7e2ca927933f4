// Stamp files copied from other machines: the password trailer at their end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desk/viewer/pages/ecstamp.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("stamp.gif", data, size);
    CEcStamp::TRAILER_DATA t;
    if (!CEcStamp::readTrailer(path, t))
        std::abort();
    // A trailer found lies inside the file and ends at its last byte.
    if (t.form != CEcStamp::FORM_NONE &&
        (t.offset < 0 || t.length <= 0 || t.offset + t.length != static_cast<std::int64_t>(size)))
        std::abort();
    CEcStamp::TRAILER_DATA fromBytes;
    CEcStamp::parseTrailer(std::string_view(reinterpret_cast<const char*>(data), size)
                               .substr(size > 102 ? size - 102 : 0),
                           static_cast<std::int64_t>(size), fromBytes);
    if (fromBytes.form != t.form || fromBytes.offset != t.offset ||
        fromBytes.password != t.password)
        std::abort();
    if (t.form == CEcStamp::FORM_PLAIN)
        CEcStamp::matches(t, t.password);
    return 0;
}
