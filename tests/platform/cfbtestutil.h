#pragma once
// Helpers of the compound-file tests: pattern bytes, whole-stream reads, and the independent
// readers (olefile through tests/platform/cfbdump.py, libgsf's "gsf" tool).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/compoundfile/compoundfile.h"
#include "platform/process.h"
#include "tests/support/skipwithout.h"

namespace faxtest::cfb {

using namespace fax::cfb;

// Byte i of a pattern with seed s is (i * 7 + s) & 0xFF, as tests/platform/gsfwriter.c writes.
inline std::string pattern(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return out;
}

// cfbdump.py's checksum: sum of byte * (index + 1) mod 2**32.
inline std::uint32_t checksum(const std::string& data) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        sum += static_cast<unsigned char>(data[i]) * static_cast<std::uint64_t>(i + 1);
    return static_cast<std::uint32_t>(sum);
}

inline HResult writeAll(Stream& s, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::size_t>(data.size() - done, 7000));
        if (const HResult hr = s.write(data.data() + done, piece, nullptr); hr != S_OK)
            return hr;
        done += piece;
    }
    return S_OK;
}

// The stream's bytes from its current position to its end.
inline std::string readRest(Stream& s) {
    std::string out;
    char buffer[3000];
    for (;;) {
        std::uint32_t got = 0;
        if (s.read(buffer, sizeof buffer, &got) != S_OK || got == 0)
            return out;
        out.append(buffer, got);
    }
}

inline HResult putStream(Storage& storage, const std::string& name, const std::string& data) {
    std::unique_ptr<Stream> s;
    if (const HResult hr =
            storage.createStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &s);
        hr != S_OK)
        return hr;
    return writeAll(*s, data);
}

inline std::string getStream(Storage& storage, const std::string& name) {
    std::unique_ptr<Stream> s;
    if (storage.openStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &s) != S_OK)
        return "<missing>";
    return readRest(*s);
}

inline std::unique_ptr<Storage> makeFile(const std::string& path) {
    std::unique_ptr<Storage> root;
    EXPECT_EQ(createStorageFile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &root),
              S_OK);
    return root;
}

inline std::unique_ptr<Storage> openFile(const std::string& path, bool writable = true) {
    std::unique_ptr<Storage> root;
    EXPECT_EQ(openStorageFile(path, (writable ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE,
                              &root),
              S_OK);
    return root;
}

inline const char* kPython = "/usr/bin/python3";

// Why olefile cannot run here; empty when it can.
inline std::string whyNoOlefile() {
    if (!std::filesystem::exists(kPython))
        return "Debian's /usr/bin/python3 is not installed";
    if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
        return "python3-olefile is not installed";
    return {};
}

inline std::string whyNoGsf() {
    return std::filesystem::exists("/usr/bin/gsf") ? std::string()
                                                   : std::string("libgsf-bin is not installed");
}

// Standard output of a program run to its end; "<exit N>" is appended when it fails.
inline std::string runTool(const std::vector<std::string>& argv) {
    std::string out;
    fax::platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = 120000;
    options.output = &out;
    const auto result = fax::platform::startProcess(argv, options);
    if (!result.exited || result.exitCode != 0)
        out += "<exit " + std::to_string(result.exitCode) + ">";
    return out;
}

inline std::string sourcePath(const std::string& relative) {
    const char* root = std::getenv("FAX_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

// cfbdump.py's listing of a file.
inline std::string olefileDump(const std::string& path) {
    return runTool({kPython, sourcePath("tests/platform/cfbdump.py"), path});
}

}  // namespace faxtest::cfb
