#pragma once
// TFTP packets (RFC 1350 with the option extension of RFC 2347): one parser for everything that
// arrives from the network, and the builders of what the server sends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xferd {

enum Opcode : std::uint16_t { RRQ = 1, WRQ = 2, DATA = 3, ACK = 4, ERROR = 5, OACK = 6 };

enum ErrorCode : std::uint16_t {
    ErrNotDefined = 0,
    ErrNotFound = 1,
    ErrAccess = 2,
    ErrDiskFull = 3,
    ErrIllegal = 4,
    ErrUnknownTid = 5,
    ErrExists = 6,
    ErrNoUser = 7,
    ErrOptions = 8,
};

// Limits on what a request may carry.
inline constexpr std::size_t kMaxName = 1024;
inline constexpr std::size_t kMaxOptionText = 255;
inline constexpr std::size_t kMaxOptions = 16;

struct Packet {
    Opcode opcode = RRQ;
    // RRQ, WRQ: the file name, the mode in lower case, the options in order, names in lower case.
    std::string name;
    std::string mode;
    std::vector<std::pair<std::string, std::string>> options;
    // DATA, ACK: the block number. ERROR: the code and message.
    std::uint16_t block = 0;
    std::uint16_t errorCode = 0;
    std::string message;
    // DATA: the payload (a view into the parsed bytes).
    std::string_view data;
};

// Parses one datagram. False, with `why` saying what is wrong, for a packet that breaks the
// format or the limits above: an unknown opcode, a request without its terminating zeros, an
// empty name or mode, a mode other than "netascii", "octet" or "mail", an option without its
// value, or text beyond the limits.
bool parsePacket(std::string_view bytes, Packet& packet, std::string& why);

// Values of the options RFC 2348 and 2349 define, parsed as decimal without sign; false for
// anything else or out of the range.
bool parseOptionNumber(std::string_view text, unsigned long low, unsigned long high,
                       unsigned long& value);

std::string makeData(std::uint16_t block, std::string_view payload);
std::string makeAck(std::uint16_t block);
std::string makeError(std::uint16_t code, std::string_view message);
std::string makeOack(const std::vector<std::pair<std::string, std::string>>& options);
std::string makeRequest(Opcode opcode, std::string_view name, std::string_view mode,
                        const std::vector<std::pair<std::string, std::string>>& options = {});

}  // namespace xferd
