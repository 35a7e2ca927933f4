/*
 * Turns a draft into the bytes of a draft file and back. Writing puts the RTF first and the
 * attachment lines after it; reading goes over the same bytes twice, once for the marker lines and
 * once for the body. The two path functions add the disk access to this pair and leave the reason
 * of a failure in FaxErrorHelper.
 */
#include "desk/compose/coxfile.h"

#include <fstream>
#include <iterator>

#include "common/faxerrorhelper.h"
#include "platform/safefile.h"

namespace fax::cox {

std::string attachmentLines(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        // The leading line feed keeps the marker off the line of the RTF's closing brace. Between
        // two attachments it leaves an empty line, which holds no marker and so gives no path.
        out += '\n';
        out += kAttachmentMarker;
        for (char c : path)
            if (c != '\r' && c != '\n')
                out += c;
        out += '\n';
    }
    return out;
}

std::vector<std::string> readAttachments(std::string_view file) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        std::string_view line = file.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Text before the marker is dropped, and a marker at the line's end gives an empty path.
        if (const std::size_t at = line.find(kAttachmentMarker); at != std::string_view::npos)
            paths.emplace_back(line.substr(at + kAttachmentMarker.size()));
        start = end + 1;
    }
    return paths;
}

std::string write(const Draft& draft) {
    return rtf::write(draft.body) + attachmentLines(draft.attachments);
}

Draft read(std::string_view file) {
    Draft draft;
    draft.attachments = readAttachments(file);
    rtf::ReadResult body = rtf::read(file);
    if (!body.isRtf && !draft.attachments.empty()) {
        // Not RTF: the attachment lines are no text of it.
        std::string text;
        std::size_t start = 0;
        while (start < file.size()) {
            std::size_t end = file.find('\n', start);
            // Unlike in readAttachments, end lies past the line feed here, so the lines kept for
            // the body keep their breaks.
            end = end == std::string_view::npos ? file.size() : end + 1;
            const std::string_view line = file.substr(start, end - start);
            if (line.find(kAttachmentMarker) == std::string_view::npos)
                text += line;
            start = end;
        }
        body = rtf::read(text);
    }
    draft.body = std::move(body.document);
    return draft;
}

bool saveFile(const std::string& path, const Draft& draft) {
    const fax::platform::SaveResult saved = fax::platform::saveFile(path, write(draft));
    if (!saved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, saved.message(path), "");
        return false;
    }
    return true;
}

bool loadFile(const std::string& path, Draft& draft) {
    // Cleared before the file is opened, so both failure returns leave an empty draft.
    draft = Draft{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FaxErrorHelper::setSystemException();
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        FaxErrorHelper::setSystemException();
        return false;
    }
    draft = read(bytes);
    return true;
}

}  // namespace fax::cox
