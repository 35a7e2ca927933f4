/*
 * Keeps the client's single fax printer object and turns a list of attachments into one fax TIFF.
 * Printing and collecting are coupled only through files in the temporary folder: each attachment
 * is printed, the names of the resulting spool files are read from a list file, each spool file is
 * converted, and the TIFFs are merged under a fresh name. The executor must be set before the
 * printer object is created, since an existing object is returned unchanged until it is cleared.
 */
#include "print/render/faxrenderhelper.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/textmanage.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "print/render/printerhelper.h"
#include "print/render/printfile.h"
#include "print/render/spooltotiff.h"
#include "print/render/tiffmerge.h"

namespace {
// The longest wait for a page file still being written.
constexpr int kInputWaitMs = 5000;
constexpr int kCollectTries = 30;

// "FAX<time>_<n>.tif" in the folder, n from a random number below 40 to the first free one.
std::string mergedOutputName(const std::string& folder) {
    const std::time_t now = std::time(nullptr);
    std::srand(static_cast<unsigned>(now));
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::string name;
    std::error_code ec;
    for (int n = std::rand() % 40;; ++n) {
        name = folder + "FAX" + stamp + "_" + std::to_string(n) + ".tif";
        // With an error code given, a failed lookup counts as a free name, so an unreadable folder
        // cannot keep the loop running.
        if (!std::filesystem::exists(name, ec))
            return name;
    }
}

// The fax printer object and the executor its next creation takes; user-interface thread only.
std::unique_ptr<CPrinterHelper>& printerObject() {
    static std::unique_ptr<CPrinterHelper> object;
    return object;
}

UiExecutor& uiExecutor() {
    static UiExecutor executor;
    return executor;
}
}  // namespace

void FaxRenderHelper::SetUiExecutor(UiExecutor executor) {
    uiExecutor() = std::move(executor);
}

// The arguments count only for the call that creates the object; later calls return the same one
// and ignore them, the listener included.
IFaxPress* FaxRenderHelper::GetFaxPress(const std::string& enginePrinter,
                                        const std::string& pipePrinter,
                                        IFaxPress::IPrinterListener* listener, unsigned) {
    try {
        auto& object = printerObject();
        if (!object) {
            // Stored only once its receiver exists: if the creation throws, the slot stays empty
            // and the next call tries again.
            auto made = std::make_unique<CPrinterHelper>(listener);
            made->createReceiver(enginePrinter, pipePrinter, uiExecutor());
            object = std::move(made);
        }
        return object.get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fax printer: %s\n", e.what());
        return nullptr;
    }
}

int FaxRenderHelper::ClearPrinter() {
    printerObject().reset();
    return 1;
}

void FaxRenderHelper::HideProgress() {
    if (auto& object = printerObject(); object && object->receiver())
        object->receiver()->setStatusText("");
}

int FaxRenderHelper::MergeTiff(std::vector<std::string> inputs, const std::string& output) {
    try {
        // The merge takes a single list whose last entry is the output file.
        inputs.push_back(output);
        return fax::render::mergeTiffFiles(inputs, kInputWaitMs) == fax::render::kMergeOk ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int FaxRenderHelper::doExecutePrint(const std::string& file, const std::string& printer) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED_EXCEPTION,
                                 [&] { return printFileByType(file, printer) ? 1 : 0; });
}

int FaxRenderHelper::PrintAttach(std::vector<std::string> files, const std::string& printer,
                                 std::string& output, int fine, int rotate, unsigned& pageTotal) {
    try {
        std::vector<std::string> results(files.size());
        pageTotal = 0;
        const std::string dir = faxRenderTempDir();
        std::string list = dir + "att.re";
        std::string user = dir + "prt.user";
        std::error_code ec;
        // A list left from an earlier run could have the right number of lines and be taken for
        // this one's result, so it goes before anything is printed.
        std::filesystem::remove(list, ec);
        std::filesystem::remove(user, ec);
        CTextManage().AppendFile(user,
                                 std::string(fax::text::cutUtf8(fax::platform::userName(), 127)));
        for (std::string file : files) {
            std::erase_if(file, [](char c) { return c == '\r' || c == '\n'; });
            printFileByType(file, printer);
        }

        for (int attempt = 0; attempt < kCollectTries; ++attempt) {
            std::vector<std::string> lines;
            // The list counts as complete when it has one line per attachment; a shorter one is
            // still being filled and is read again after a pause. If it never completes, results
            // keeps its empty strings, which are skipped below, and nothing is merged.
            if (CTextManage().ReadTextFile(list, lines) && lines.size() == files.size()) {
                results = lines;
                break;
            }
            if (!CFaxAppUtils::sleep(1))
                break;
        }
        std::filesystem::remove(list, ec);

        std::vector<std::string> merge;
        for (const std::string& result : results) {
            if (result.empty())
                continue;
            // X.tif stands for its spool file X.spl; both give X.tiff.
            const bool known = fax::text::endsWithNoCase(result, ".tif") ||
                               fax::text::endsWithNoCase(result, "spl");
            // Cutting three letters keeps the dot: job.tif gives the spool file job.spl and the
            // target job.tiff, and job.spl gives the same target. Any other name is kept whole, so
            // job.prn is read as it is and becomes job.prn.tiff.
            const std::string base = known ? result.substr(0, result.size() - 3) : result + ".";
            const std::string spool =
                fax::text::endsWithNoCase(result, ".tif") ? base + "spl" : result;
            const std::string target = base + "tiff";
            int pages = 0;
            // A spool file that cannot be converted is left out, and the remaining ones still make
            // up the fax.
            if (convertSpoolToTiff(spool, target, fine != 0, rotate != 0, pages)) {
                pageTotal += static_cast<unsigned>(pages);
                merge.push_back(target);
            }
        }

        const std::string name = mergedOutputName(dir);
        if (!merge.empty() && MergeTiff(merge, name)) {
            // The sources are deleted only after a successful merge; until then they are the only
            // copies of the pages.
            for (const std::string& result : results)
                std::filesystem::remove(result, ec);
            for (const std::string& tiff : merge)
                std::filesystem::remove(tiff, ec);
        }
        output = name;
        return 1;
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
        return 1;
    }
}
