#pragma once
// The transfer-log list of a server: one row per line of the server's transfer log, read on a
// thread of its own so that the window never waits on the server.

#include <memory>
#include <vector>

#include "desk/lists/customreportview.h"

class CWorkTask;

class CFaxLogReportView : public CFaxCustomReportView {
    Q_OBJECT
public:
    explicit CFaxLogReportView(QWidget* parent = nullptr);
    // Stops and joins the log reads still running.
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
    void onRead(unsigned generation, Reading& reading);

    unsigned m_generation = 0;
    // The reads not yet answered; an earlier one's answer is dropped by its generation.
    std::vector<std::unique_ptr<CWorkTask>> m_reads;
};
