/*
 * Lists the log lines of a folder, read on a worker task so the window stays responsive.
 * fillRecords starts a read under a new generation number, and onRead turns the answer into rows
 * or shows the error. Update hints choose the folder or set it again.
 */
#include "desk/lists/logreportview.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/viewhints.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "desk/lists/faxrecord.h"
#include "ifaxfolder.h"

// What a read hands back to the view. The error code and text are copied on the worker right after
// the failure, so that onRead can set them again before showing them.
struct CFaxLogReportView::Reading {
    std::vector<FaxFileHelper::LOG_DATA> lines;
    bool ok = false;
    long errorCode = 0;
    std::string error;
};

CFaxLogReportView::CFaxLogReportView(QWidget* parent) : CFaxCustomReportView(parent) {}

CFaxLogReportView::~CFaxLogReportView() {
    // All are asked first: none is joined while another still holds its connection.
    for (const std::unique_ptr<CWorkTask>& read : m_reads)
        read->stop();
    m_reads.clear();
}

void CFaxLogReportView::addColumns() {
    CFaxLogRecord::addColumns(columns());
}

void CFaxLogReportView::fillRecords() {
    IFaxFolder* folder = getFolder();
    // An earlier read may still be running. If it started as generation 4 and this one is 5, its
    // late answer no longer matches and onRead drops it.
    const unsigned generation = ++m_generation;
    // Reads already answered go before a new one starts.
    std::erase_if(m_reads, [](const std::unique_ptr<CWorkTask>& read) { return read->done(); });
    // The log comes from the server: it is read beside the window.
    m_reads.push_back(std::make_unique<CWorkTask>());
    // The task works on the bare folder pointer, so the folder must outlive the read.
    m_reads.back()->start(
        [folder](std::stop_token) {
            Reading reading;
            reading.ok = ReadFolderLog(folder, &reading.lines) != 0;
            if (!reading.ok) {
                reading.errorCode = FaxErrorHelper::getErrNum();
                reading.error = FaxErrorHelper::getErrorMessage();
            }
            return reading;
        },
        this, [this, generation](Reading reading) { onRead(generation, reading); });
}

void CFaxLogReportView::onRead(unsigned generation, Reading& reading) {
    if (generation != m_generation)
        return;
    if (!reading.ok) {
        if (!reading.error.empty())
            FaxErrorHelper::setException(reading.errorCode, reading.error, "");
        ShowLastFaxError();
    } else {
        std::vector<std::unique_ptr<CFaxRecord>> rows;
        rows.reserve(reading.lines.size());
        for (FaxFileHelper::LOG_DATA& line : reading.lines)
            rows.push_back(std::make_unique<CFaxLogRecord>(line));
        model()->appendRecords(std::move(rows));
    }
    // Reached after a failed read too, so filled() follows success and failure alike, but not a
    // dropped answer.
    repopulate();
    emit filled();
}

void CFaxLogReportView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (folder && *folder) {
        // The changed folder must be a direct child of the current one to cause a new read.
        if (hint == HINT_FOLDER_CHANGED && getFolder() && (*folder)->getParent() == getFolder())
            setFolder(getFolder());
        else if (hint == HINT_SELECTION && (*folder)->getType() == IFaxFolder::TYPE_SERVER_LOG)
            setFolder(*folder);
    }
    CFaxCustomReportView::OnUpdate(sender, hint, object);
}
