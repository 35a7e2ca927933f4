/*
 * Keeps the flow part of a job, which travels inside the tagline as "v1;forwarder;receiver
 * name;time;note". Both parsers let the send class read the text first and then call
 * deriveFlowFields, which takes the tagline apart or rewrites an older one in that form. For a new
 * forward, setForwardFields and mergeDests fill the same members and fold the destinations into
 * one.
 */
#include "common/internal/faxflowfiledata.h"

#include <algorithm>
#include <memory>

#include "common/internal/faxrecordtext.h"

namespace {
std::vector<std::string> splitRaw(const std::string& text, char separator) {
    std::vector<std::string> parts;
    fax::records::forEachField(text, separator, [&parts](std::string_view part) {
        parts.emplace_back(part);
        return true;
    });
    return parts;
}
}  // namespace

CFaxFlowFileData* CFaxFlowFileData::parseListLine(CFaxFlowFileData* data, const std::string& line) {
    std::unique_ptr<CFaxFlowFileData> made;
    if (!data) {
        // A new record takes the line as it is, without a list of destinations of its own.
        made = std::make_unique<CFaxFlowFileData>();
        if (!CFaxSendFileData::parseNewListLine(made.get(), line))
            return nullptr;
        data = made.get();
    } else if (!CFaxSendFileData::parseListLine(data, line)) {
        return nullptr;
    }
    data->deriveFlowFields();
    // A record made here goes to the caller.
    return made ? made.release() : data;
}

CFaxFlowFileData* CFaxFlowFileData::parseParamText(CFaxFlowFileData* data,
                                                   const std::string& text) {
    // A record passed in is refreshed and stays with its holder; one made here belongs to the
    // caller.
    if (!data)
        data = new CFaxFlowFileData;
    CFaxSendFileData::parseParamText(data, text);
    data->deriveFlowFields();
    return data;
}

std::string CFaxFlowFileData::getFlowText() {
    return "v1;" + m_forwarder + ';' + m_receiverName + ';' + m_forwardTime + ';' + m_note;
}

void CFaxFlowFileData::deriveFlowFields() {
    const std::string tagline = getTagline();
    const std::string owner = CFaxSendFileData::getOwner();
    if (tagline.rfind("v1;", 0) == 0) {
        const std::vector<std::string> parts = splitRaw(tagline, ';');
        // Missing trailing fields read as empty: "v1;a" gives forwarder "a" and leaves receiver
        // name, time and note empty.
        auto part = [&parts](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
        m_forwarder = part(1);
        m_receiverName = part(2);
        m_forwardTime = part(3);
        m_note = part(4);
        for (std::size_t i = 5; i < parts.size(); ++i)
            m_note += ':' + parts[i];
        m_receiverId = owner;
        for (unsigned i = 0; i < getDestCount(); ++i) {
            SendDest dest = getRawDest(i);
            // Only the first destination addressed to the owner is handled: it takes its number as
            // receiver and is set as the single destination.
            if (dest.receiver == owner) {
                dest.receiver = dest.number;
                setSingleDest(dest);
                break;
            }
        }
        return;
    }
    // A flow job of the older form.
    m_forwarder = getSender();
    m_receiverId = m_receiverName = owner;
    m_forwardTime.clear();
    m_note = tagline;
    if (getJobTag() == tagline)
        setJobTag(std::string());
    // The members must be set before this, as getFlowText joins them. Sender "a", owner "b" and
    // tagline "hello" give "v1;a;b;;hello", so a later pass takes the branch above.
    setTagline(getFlowText());
    if (getDestCount() > 0) {
        SendDest dest = getRawDest(0);
        // Number "0" with external text marks a list of ids: "|12|15" becomes ";12;15", and
        // dropping the first character leaves "12;15" as both number and receiver.
        if (dest.number == "0" && !dest.external.empty()) {
            std::string ids = dest.external;
            std::replace(ids.begin(), ids.end(), '|', ';');
            ids.erase(0, 1);
            dest.number = dest.receiver = ids;
            dest.external.clear();
            setSingleDest(dest);
        }
    }
}

void CFaxFlowFileData::setForwardFields(const std::string& forwardTime,
                                        const IFaxFlowFileData::DEST_DATA& to) {
    m_forwardTime = forwardTime;
    m_commitText = to.commitText;
    m_receiverId = to.receiverId;
    m_receiverName = to.receiverName;
    m_note = to.note;
}

void CFaxFlowFileData::mergeDests() {
    SendDest merged;
    for (unsigned i = 0; i < getDestCount(); ++i) {
        const SendDest dest = getRawDest(i);
        for (DestField field : kDestFields) {
            std::string value = dest.*field;
            // A ';' inside a value would look like a separator after the merge, so it becomes a
            // space: "12;3" and "45" merge to "12 3;45". An empty value adds no separator at the
            // front, but does after a filled one, so "5" and "" give "5;".
            std::replace(value.begin(), value.end(), ';', ' ');
            std::string& into = merged.*field;
            into = into.empty() ? value : into + ';' + value;
        }
    }
    setSingleDest(merged);
}
