#pragma once
// The transfer-log list of a server: one row per line of the server's transfer log, read on a
// thread of its own so that the window never waits on the server.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "desk/lists/customreportview.h"

class CFaxLogReportView : public CFaxCustomReportView {
    Q_OBJECT
public:
    explicit CFaxLogReportView(QWidget* parent = nullptr);
    // Waits for a log read still running.
    ~CFaxLogReportView() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

signals:
    void filled();

protected:
    void fillRecords() override;
    void addColumns() override;
    void stopFill() override { ++m_generation; }

private:
    struct Reading;
    void onRead(unsigned generation, const std::shared_ptr<Reading>& reading);

    unsigned m_generation = 0;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_workers;
};
