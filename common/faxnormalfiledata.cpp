/*
 * Reads a tab-separated listing line into fields and rewrites the modification time of archive
 * files into one sortable form. The member pointers in parseListLine fix which column fills which
 * field, and getListFormat has one code per column, so the two must change together. A time that
 * cannot be understood stays as it came and does not fail the line.
 */
#include "common/internal/faxnormalfiledata.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/internal/faxrecordtext.h"
#include "ifaxfile.h"
#include "platform/text.h"

namespace {
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

CFaxNormalFileData* CFaxNormalFileData::parseListLine(const std::string& line, int origin) {
    std::string CFaxNormalFileData::*const order[] = {
        &CFaxNormalFileData::m_fileName, &CFaxNormalFileData::m_owner,
        &CFaxNormalFileData::m_protection, &CFaxNormalFileData::m_size,
        &CFaxNormalFileData::m_modifyTime};
    auto* data = new CFaxNormalFileData;
    // The raw line is kept whole; the length limit below applies to the text the fields are read
    // from.
    data->m_rawLine = line;
    const std::string_view text = fax::text::cutUtf8(line, fax::records::kListLineMax);
    fax::records::readTabFields(text, *data, order);
    if (origin == IFaxFile::ORIGIN_ARCHIVE_FILE)
        data->m_modifyTime = normaliseTime(data->m_modifyTime);
    return data;
}

std::string CFaxNormalFileData::normaliseTime(const std::string& text) {
    int v[6] = {};
    // Text already in the dotted form is returned unchanged, without a range check.
    if (fax::text::scanText(text, "%d.%d.%d %d:%d:%d", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})
            .count == 6)
        return text;
    // A month name of at most three letters, then day, time and year.
    const std::size_t start = text.find_first_not_of(fax::text::kSpaces);
    if (start == std::string::npos)
        return text;
    // A longer name is cut to three letters: "March" leaves "ch" in front of the day, the scan
    // below fails on it and the text is kept.
    const std::string month = text.substr(
        start, std::min(text.find_first_of(fax::text::kSpaces, start), start + 3) - start);
    // Example: "Mar 5 14:07:09 2024" becomes "2024.03.05 14:07:09".
    if (fax::text::scanText(std::string_view(text).substr(start + month.size()), " %d %d:%d:%d %d",
                            {&v[0], &v[1], &v[2], &v[3], &v[4]})
            .count != 5)
        return text;
    const int d = v[0], h = v[1], mi = v[2], s = v[3], y = v[4];
    int mo = 0;
    for (int i = 0; i < 12; ++i)
        if (fax::text::equalsNoCase(month, kMonths[i]))
            mo = i + 1;
    if (mo == 0 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 ||
        y < 1900 || y > 9999)
        return text;
    // Normalises a day past the month's end the way a date parser would refuse: keep the text.
    std::tm check = fax::text::localTm(y, mo, d, h, mi, s);
    // mktime moves an impossible day into the next month: 30 February 2023 turns into 2 March, so
    // tm_mday is 2 and no longer 30.
    if (std::mktime(&check) == static_cast<std::time_t>(-1) || check.tm_mday != d)
        return text;
    char out[32];
    std::snprintf(out, sizeof out, "%04d.%02d.%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
}

const std::string& CFaxNormalFileData::getListFormat() {
    static const std::string format = "%f\t%o\t%q\t%s\t%m\t";
    return format;
}
