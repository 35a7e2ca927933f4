#pragma once
// EMF pages drawn in a process of their own: the page file is handed to the program FaxEmfPage
// in the install's bin folder, which checks the records, draws the page (libemf2svg, librsvg,
// cairo) under memory and time limits and sends the grey canvas back over a pipe. A page that
// crashes or hangs the drawing costs that page, never the caller.
//
// FaxEmfPage PAGEFILE FINE ROTATE writes to standard output (native byte order):
//   'P' turned:i32 width:i32 fineLines:i32 lines:i32 yDpi:i32, then width x fineLines grey bytes
//   'E' length:u32 reason                       when the page cannot be drawn

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "print/render/faxpagelayout.h"

namespace fax::render {

// EMF pages beyond this size are refused.
constexpr size_t kEmfPageMaxBytes = 256u << 20;
// A page still being drawn after this long is given up.
constexpr int kEmfPageTimeoutMs = 60 * 1000;
// Longest reason the program sends.
constexpr uint32_t kEmfPageMaxReason = 1024;

// Draws the EMF page in `pagePath` at 196 lines per inch (98 when not `fine`; `rotate` as for
// faxPageLayout) into `canvas` (layout.width x layout.fineLines grey bytes, 0 ink .. 255 paper).
// False with the reason in `error` when the page cannot be drawn, the program cannot be started,
// crashes, takes longer than `timeoutMs` or sends anything but a well-formed page. A set
// `stopped` is asked while the program draws; once it says true the program is killed and the
// call gives false. Any thread.
bool drawEmfPageFile(const std::string& pagePath, bool fine, bool rotate, FaxPageLayout& layout,
                     std::vector<uint8_t>& canvas, std::string& error,
                     int timeoutMs = kEmfPageTimeoutMs, const std::function<bool()>& stopped = {});

// How often a waiting conversion asks whether it was stopped.
constexpr int kStopCheckMs = 100;

enum class PipeWait { Ready, Late, Stopped };
// Waits until `fd` can be read (or has ended) before `deadline`, asking a set `stopped` every
// kStopCheckMs. A failed poll counts as Late.
PipeWait waitReadable(int fd, std::chrono::steady_clock::time_point deadline,
                      const std::function<bool()>& stopped);

}  // namespace fax::render
