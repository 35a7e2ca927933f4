#include "print/render/faxrenderhelper.h"

#include <cstdio>
#include <memory>

#include "print/render/printerhelper.h"
#include "print/render/tiffmerge.h"

namespace {
constexpr int kPauseBeforeInputMs = 300;

// The fax printer object and the executor its next creation takes; user-interface thread only.
std::unique_ptr<CPrinterHelper>& printerObject() {
    static std::unique_ptr<CPrinterHelper> object;
    return object;
}

FaxRenderHelper::UiExecutor& uiExecutor() {
    static FaxRenderHelper::UiExecutor executor;
    return executor;
}
}  // namespace

void FaxRenderHelper::SetUiExecutor(UiExecutor executor) {
    uiExecutor() = std::move(executor);
}

IFaxPress* FaxRenderHelper::GetFaxPress(const std::string& enginePrinter,
                                        const std::string& pipePrinter,
                                        IFaxPress::IPrinterListener* listener, unsigned) {
    try {
        auto& object = printerObject();
        if (!object) {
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
        inputs.push_back(output);
        return fax::render::mergeTiffFiles(inputs, kPauseBeforeInputMs) == fax::render::kMergeOk
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}
