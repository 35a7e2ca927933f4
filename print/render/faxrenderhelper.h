#pragma once
// The exported entry points of FaxRender.

#include <functional>
#include <string>
#include <vector>

#include "ifaxpress.h"

class FaxRenderHelper {
public:
    FaxRenderHelper() = delete;

    // Posts a call to the client's user-interface thread (it runs later, in posting order).
    using UiExecutor = std::function<void(std::function<void()>)>;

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
    // comma ("a.tif,1"). Waits 300 ms before each input. TRUE (1) on success, FALSE (0)
    // otherwise, with no last error set; a failure leaves an earlier `output` as it was.
    static int MergeTiff(std::vector<std::string> inputs, const std::string& output);
};
