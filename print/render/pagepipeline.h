#pragma once
// Pages drawn on the calling thread (the drawing libraries keep per-thread caches) and written
// on a worker thread, one page behind.

#include <cstdint>
#include <functional>
#include <vector>

#include "print/render/faxpagelayout.h"

namespace fax::render {

enum class Drawn { Page, Blank, End };

// Draws page k (from 1) into a canvas and gives its layout: Blank for a page that cannot be
// drawn, End when there is no page k.
using DrawPage = std::function<Drawn(int k, FaxPageLayout& layout, std::vector<uint8_t>& canvas)>;
// Writes one drawn page (never End); false stops the run.
using WritePage =
    std::function<bool(Drawn drawn, FaxPageLayout& layout, const std::vector<uint8_t>& canvas)>;

// Draws pages 1..last (or until End) and writes each on a worker thread. False when a page
// could not be written or either side threw; the worker has ended by the time it returns.
bool drawAndWritePages(int last, const DrawPage& draw, const WritePage& write);

}  // namespace fax::render
