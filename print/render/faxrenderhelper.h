#pragma once
// The exported entry points of FaxRender.

#include <functional>
#include <string>
#include <vector>

#include "ifaxpress.h"
#include "uiexecutor.h"

class FaxRenderHelper {
public:
    FaxRenderHelper() = delete;

    // The executor through which printed jobs reach the user-interface thread; taken by the
    // next GetFaxPress that makes the fax printer object. Without one, jobs are handled on the
    // socket's reader threads, one at a time.
    static void SetUiExecutor(UiExecutor executor);

    // The process-wide fax printer object, made by the first call: it registers with the fax
    // engine under `enginePrinter` and listens for printed jobs of `pipePrinter` on the print
    // socket; `listener` becomes its default listener. Once the object exists, the arguments
    // are ignored and it is returned as it is.
    static IFaxPress* GetFaxPress(const std::string& enginePrinter, const std::string& pipePrinter,
                                  IFaxPress::IPrinterListener* listener, unsigned templateId);
    // Deletes the fax printer object: its socket listener is stopped and its threads joined.
    // TRUE, also when there is no object.
    static int ClearPrinter();
    // Clears the receiver's status text (never shown); nothing without a fax printer object.
    static void HideProgress();

    // Joins the inputs, page after page in the given order, into one fax TIFF at `output`
    // coded as Group 3 two-dimensional with fill bits; an input may name directories after a
    // comma ("a.tif,1"). An input still being written is waited for, at most 5 s, and then
    // fails the merge. TRUE (1) on success, FALSE (0) otherwise, with no last error set; a
    // failure leaves an earlier `output` as it was.
    [[nodiscard]] static int MergeTiff(std::vector<std::string> inputs, const std::string& output);

    // Prints the file on the printer through the program for its type (print/render/printfile.h;
    // an empty printer means a fax printer). TRUE (1) or FALSE (0) with the last error set.
    static int doExecutePrint(const std::string& file, const std::string& printer);
    // Prints the files in order on `printer` (a fax printer), waits up to 30 seconds for all
    // their jobs to come back through the fax printer object, converts each job's spool file
    // (196 lines per inch when `fine`, else 98; `rotate` turns portrait pages instead of
    // landscape ones) and joins them, in the order the jobs arrived, into one fax TIFF in the
    // user's print folder. `output` gets its path and `pageTotal` the pages converted (0 when
    // the jobs did not all come). TRUE.
    static int PrintAttach(std::vector<std::string> files, const std::string& printer,
                           std::string& output, int fine, int rotate, unsigned& pageTotal);
};
