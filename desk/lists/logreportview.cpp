#include "desk/lists/logreportview.h"

#include <QCoreApplication>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/viewhints.h"
#include "desk/libraries/faxfactories.h"
#include "desk/lists/faxrecord.h"
#include "ifaxfolder.h"

struct CFaxLogReportView::Reading {
    std::vector<FaxFileHelper::LOG_DATA> lines;
    bool ok = false;
    long errorCode = 0;
    std::string error;
};

CFaxLogReportView::CFaxLogReportView(QWidget* parent) : CFaxCustomReportView(parent) {}

CFaxLogReportView::~CFaxLogReportView() {
    ++m_generation;
    // The events handled while waiting may start another read: wait until none is left.
    while (!m_workers.empty()) {
        std::vector<Worker> waiting;
        waiting.swap(m_workers);
        for (Worker& worker : waiting) {
            // A read may be waiting for the user (a logon): the window keeps answering.
            while (!worker.done->load())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            worker.thread.join();
        }
    }
}

void CFaxLogReportView::addColumns() {
    CFaxLogRecord::addColumns(columns());
}

void CFaxLogReportView::fillRecords() {
    IFaxFolder* folder = getFolder();
    const unsigned generation = ++m_generation;
    auto reading = std::make_shared<Reading>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Finished reads are joined before a new one starts.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    // The log comes from the server: it is read beside the window.
    std::thread worker([this, folder, generation, reading, done] {
        reading->ok = ReadFolderLog(folder, &reading->lines) != 0;
        if (!reading->ok) {
            reading->errorCode = FaxErrorHelper::getErrNum();
            reading->error = FaxErrorHelper::getErrorMessage();
        }
        QMetaObject::invokeMethod(
            this, [this, generation, reading] { onRead(generation, reading); },
            Qt::QueuedConnection);
        done->store(true);
    });
    m_workers.push_back({std::move(worker), done});
}

void CFaxLogReportView::onRead(unsigned generation, const std::shared_ptr<Reading>& reading) {
    if (generation != m_generation)
        return;
    if (!reading->ok) {
        if (!reading->error.empty())
            FaxErrorHelper::setException(reading->errorCode, reading->error, "");
        ShowLastFaxError();
    } else {
        std::vector<std::unique_ptr<CFaxRecord>> rows;
        rows.reserve(reading->lines.size());
        for (FaxFileHelper::LOG_DATA& line : reading->lines)
            rows.push_back(std::make_unique<CFaxLogRecord>(line));
        model()->appendRecords(std::move(rows));
    }
    repopulate();
    emit filled();
}

void CFaxLogReportView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (folder && *folder) {
        if (hint == HINT_FOLDER_CHANGED && getFolder() && (*folder)->getParent() == getFolder())
            setFolder(getFolder());
        else if (hint == HINT_SELECTION && (*folder)->getType() == IFaxFolder::TYPE_SERVER_LOG)
            setFolder(*folder);
    }
    CFaxCustomReportView::OnUpdate(sender, hint, object);
}
