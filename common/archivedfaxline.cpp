/*
 * Builds the tab-separated list line for one archived fax from its TIFF file. The file name comes
 * from the path alone, while page data, sender and date come from the parameters read from the
 * TIFF; when these cannot be read, their columns stay empty but keep their places.
 */
#include "common/internal/archivedfaxline.h"

#include <cstdio>

#include "platform/faxraster/faxtiff.h"

namespace {

// "2024:03:05 09:07:30" becomes "2024.3.5 9:7"; anything else gives an empty text.
std::string faxDate(const std::string& dateTime) {
    int year, month, day, hour, minute, second;
    // Reading with %d drops leading zeros, so "03" becomes 3. All six numbers must be read, though
    // the seconds are not shown.
    if (std::sscanf(dateTime.c_str(), "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                    &second) != 6)
        return std::string();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d %d:%d", year, month, day, hour, minute);
    return buf;
}

}  // namespace

std::string makeArchivedFaxLine(const std::string& tiffPath) {
    const size_t slash = tiffPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? tiffPath : tiffPath.substr(slash + 1);
    FaxTiffParams params;
    const bool known = CFaxTiff::getFaxParams(tiffPath, params);
    auto number = [&](int v) { return known ? std::to_string(v) : std::string(); };
    // Only the first line of the description is used; without a line break find_first_of gives
    // npos and substr takes the whole text.
    const std::string sender =
        known ? params.description.substr(0, params.description.find_first_of("\r\n"))
              : std::string();

    // f a b d e h i j l m n o p q r s t w z
    const std::string fields[19] = {name,
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    number(params.pageLength),
                                    "",
                                    "",
                                    "",
                                    number(params.pageCount),
                                    "-rw-rw-rw",
                                    number(params.resolution),
                                    sender,
                                    known ? faxDate(params.dateTime) : std::string(),
                                    number(params.pageWidth),
                                    ""};
    std::string line;
    // Each field is followed by a tab, the last one too, so the line always holds 19 tabs and a
    // reader can rely on column positions.
    for (const auto& f : fields)
        line += f + "\t";
    return line;
}
