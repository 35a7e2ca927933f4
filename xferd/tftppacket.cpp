/*
 * Turns datagrams into Packet values and builds the datagrams to send. parsePacket picks the
 * layout by opcode and hands read and write requests to parseRequest; both take zero-terminated
 * fields through takeText, which moves a shared offset forward. Names, modes, options and messages
 * are copied, but the payload of a DATA packet is a view, so the received bytes must outlive the
 * Packet. The builders check neither their texts for embedded zeros nor the total size.
 */
#include "xferd/tftppacket.h"

#include <cctype>

namespace xferd {

namespace {

// Network byte order: 0x01 0x02 reads as 258. The casts keep bytes from 0x80 up from turning
// negative. The caller must make sure that at + 1 is inside the bytes.
std::uint16_t readU16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

void appendU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The zero-terminated text at `at`, at most `limit` bytes; false without its zero or too long.
bool takeText(std::string_view bytes, std::size_t& at, std::size_t limit, std::string_view& text) {
    // The limit does not count the zero. On failure `at` and `text` stay as they were; on success
    // `at` is just past the zero, which may be the end of the bytes.
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos || end - at > limit)
        return false;
    text = bytes.substr(at, end - at);
    at = end + 1;
    return true;
}

bool parseRequest(std::string_view bytes, Packet& packet, std::string& why) {
    // Fields start after the opcode. For the name "a" and mode "octet", `at` goes from 2 to 4 and
    // then to 10, where the packet ends if there are no options.
    std::size_t at = 2;
    std::string_view name, mode;
    if (!takeText(bytes, at, kMaxName, name) || name.empty()) {
        why = "no file name, or one too long";
        return false;
    }
    if (!takeText(bytes, at, kMaxOptionText, mode) || mode.empty()) {
        why = "no transfer mode";
        return false;
    }
    packet.name = std::string(name);
    packet.mode = lower(mode);
    if (packet.mode != "netascii" && packet.mode != "octet" && packet.mode != "mail") {
        why = "unknown transfer mode";
        return false;
    }
    // Everything left must be complete name and value pairs, so stray bytes at the end refuse the
    // whole request. A value may be empty, an option name may not.
    while (at < bytes.size()) {
        std::string_view option, value;
        if (packet.options.size() == kMaxOptions) {
            why = "too many options";
            return false;
        }
        if (!takeText(bytes, at, kMaxOptionText, option) || option.empty() ||
            !takeText(bytes, at, kMaxOptionText, value)) {
            why = "an option without its value";
            return false;
        }
        packet.options.emplace_back(lower(option), std::string(value));
    }
    return true;
}

}  // namespace

bool parsePacket(std::string_view bytes, Packet& packet, std::string& why) {
    packet = Packet();
    // An opcode plus a block number or error code takes four bytes, so the reads at offset 2 below
    // stay inside the packet.
    if (bytes.size() < 4) {
        why = "packet too short";
        return false;
    }
    const std::uint16_t opcode = readU16(bytes, 0);
    switch (opcode) {
        case RRQ:
        case WRQ:
            packet.opcode = static_cast<Opcode>(opcode);
            return parseRequest(bytes, packet, why);
        case DATA:
            packet.opcode = DATA;
            packet.block = readU16(bytes, 2);
            // Exactly four bytes give an empty payload, which is valid: it ends a file whose size
            // is a multiple of the block size.
            packet.data = bytes.substr(4);
            return true;
        case ACK:
            packet.opcode = ACK;
            packet.block = readU16(bytes, 2);
            return true;
        case ERROR: {
            packet.opcode = ERROR;
            packet.errorCode = readU16(bytes, 2);
            std::size_t at = 4;
            std::string_view message;
            // A peer's message without its zero is kept as far as it goes.
            if (takeText(bytes, at, bytes.size(), message))
                packet.message = std::string(message);
            else
                packet.message = std::string(bytes.substr(4));
            return true;
        }
        case OACK: {
            // Only a client reads these; the server parses them for its tests.
            packet.opcode = OACK;
            std::size_t at = 2;
            while (at < bytes.size()) {
                std::string_view option, value;
                if (packet.options.size() == kMaxOptions ||
                    !takeText(bytes, at, kMaxOptionText, option) || option.empty() ||
                    !takeText(bytes, at, kMaxOptionText, value)) {
                    why = "a malformed option acknowledgement";
                    return false;
                }
                packet.options.emplace_back(lower(option), std::string(value));
            }
            return true;
        }
        default:
            why = "unknown opcode";
            return false;
    }
}

bool parseOptionNumber(std::string_view text, unsigned long low, unsigned long high,
                       unsigned long& value) {
    // Twelve digits reach 999999999999 at most, which a 64-bit unsigned long holds, so the sum
    // below cannot wrap. Leading zeros count towards the twelve.
    if (text.empty() || text.size() > 12)
        return false;
    unsigned long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<unsigned long>(c - '0');
    }
    // The range includes both ends, and `value` is written only on success, so the caller's number
    // survives a refusal.
    if (result < low || result > high)
        return false;
    value = result;
    return true;
}

std::string makeData(std::uint16_t block, std::string_view payload) {
    std::string out;
    out.reserve(4 + payload.size());
    appendU16(out, DATA);
    appendU16(out, block);
    out.append(payload);
    return out;
}

std::string makeAck(std::uint16_t block) {
    std::string out;
    appendU16(out, ACK);
    appendU16(out, block);
    return out;
}

std::string makeError(std::uint16_t code, std::string_view message) {
    std::string out;
    appendU16(out, ERROR);
    appendU16(out, code);
    // The text is cut at 255 bytes, as a message may be built from longer text such as a folder
    // path or a system error.
    out.append(message.substr(0, kMaxOptionText));
    out.push_back('\0');
    return out;
}

std::string makeOack(const std::vector<std::pair<std::string, std::string>>& options) {
    std::string out;
    appendU16(out, OACK);
    for (const auto& [name, value] : options) {
        // Each text needs its own zero: "blksize" with "1024" adds 8 and 5 bytes.
        out.append(name).push_back('\0');
        out.append(value).push_back('\0');
    }
    return out;
}

std::string makeRequest(Opcode opcode, std::string_view name, std::string_view mode,
                        const std::vector<std::pair<std::string, std::string>>& options) {
    std::string out;
    appendU16(out, opcode);
    out.append(name).push_back('\0');
    out.append(mode).push_back('\0');
    for (const auto& [option, value] : options) {
        out.append(option).push_back('\0');
        out.append(value).push_back('\0');
    }
    return out;
}

}  // namespace xferd
