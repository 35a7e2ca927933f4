/*
 * Maps the twenty columns of a receive listing line onto fields and derives from one of them
 * whether the fax is still arriving. The member order in parseListLine and the letters in
 * getListFormat describe the same line, so a column added, removed or moved in one must change in
 * the other.
 */
#include "common/internal/faxrecvfiledata.h"

#include "common/internal/faxrecordtext.h"
#include "platform/text.h"

CFaxRecvFileData* CFaxRecvFileData::parseListLine(const std::string& line) {
    std::string CFaxRecvFileData::*const order[] = {
        &CFaxRecvFileData::m_fileName,      &CFaxRecvFileData::m_subaddress,
        &CFaxRecvFileData::m_signalRate,    &CFaxRecvFileData::m_dataFormat,
        &CFaxRecvFileData::m_errorText,     &CFaxRecvFileData::m_recvDuration,
        &CFaxRecvFileData::m_callerName,    &CFaxRecvFileData::m_callerNumber,
        &CFaxRecvFileData::m_pageLength,    &CFaxRecvFileData::m_protectionMode,
        &CFaxRecvFileData::m_fileSize,      &CFaxRecvFileData::m_owner,
        &CFaxRecvFileData::m_pages,         &CFaxRecvFileData::m_protection,
        &CFaxRecvFileData::m_resolution,    &CFaxRecvFileData::m_sender,
        &CFaxRecvFileData::m_recvTime,      &CFaxRecvFileData::m_pageWidth,
        &CFaxRecvFileData::m_receivingText, &CFaxRecvFileData::m_memo};
    auto* data = new CFaxRecvFileData;
    data->m_rawLine = line;
    const std::string_view text = fax::text::cutUtf8(line, fax::records::kListLineMax);
    fax::records::readTabFields(text, *data, order);
    data->m_receiving = 1;
    // Only an exact "*" means still receiving; other text, also an empty field, becomes "!". The
    // flag is set before the translation, which overwrites the sign it is derived from.
    if (data->m_receivingText != "*") {
        data->m_receivingText = std::string(1, '!');
        data->m_receiving = 0;
    }
    fax::records::translateRecvFaxState(data->m_receivingText);
    return data;
}

const std::string& CFaxRecvFileData::getListFormat() {
    // Built once, on the first call; it begins "%f\t%a\t%b\t" and has a TAB after the last code
    // too.
    static const std::string format = [] {
        std::string f;
        for (char letter : std::string("fabdehijlmnopqrstwzx")) {
            f.push_back('%');
            f.push_back(letter);
            f.push_back('\t');
        }
        return f;
    }();
    return format;
}
