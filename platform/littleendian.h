#pragma once
// Little-endian numbers in byte buffers, for the file formats and messages that store them so.
// The caller makes sure the bytes are there; any alignment is fine.

#include <cstdint>

namespace fax::le {

inline std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t get64(const unsigned char* p) {
    return get32(p) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

inline void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put64(unsigned char* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// The same over char buffers (strings, stream reads).
inline std::uint32_t get32(const char* p) {
    return get32(reinterpret_cast<const unsigned char*>(p));
}
inline void put32(char* p, std::uint32_t v) {
    put32(reinterpret_cast<unsigned char*>(p), v);
}

}  // namespace fax::le
