#pragma once
// The exported entry points of FaxRender.

#include <string>
#include <vector>

class FaxRenderHelper {
public:
    FaxRenderHelper() = delete;

    // Joins the inputs, page after page in the given order, into one fax TIFF at `output`
    // coded as Group 3 two-dimensional with fill bits; an input may name directories after a
    // comma ("a.tif,1"). Waits 300 ms before each input. TRUE (1) on success, FALSE (0)
    // otherwise, with no last error set; a failure leaves an earlier `output` as it was.
    static int MergeTiff(std::vector<std::string> inputs, const std::string& output);
};
