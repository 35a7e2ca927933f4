#pragma once
// Scanning pages into a window: the two operations a window offers its scan panel, the panel
// (form 179, modeless), and the SANE source the windows scan with.

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CWorkTask;
class QWidget;

class IScanTWain {
public:
    IScanTWain() = default;
    // Lets the user choose the scanner; true when one is chosen.
    virtual bool selectSource() = 0;
    // Starts scanning as many pages as the source holds; true when the scan started.
    virtual bool acquire() = 0;

protected:
    ~IScanTWain() = default;
    IScanTWain(const IScanTWain&) = default;
    IScanTWain& operator=(const IScanTWain&) = default;
};

// The scan panel: choose the scanner, scan, and "完成扫描", which only hides the panel (a scan
// in progress goes on). Its window belongs to the parent given.
class CScanDialog {
public:
    explicit CScanDialog(QWidget* parent);
    CScanDialog(const CScanDialog&) = delete;
    CScanDialog& operator=(const CScanDialog&) = delete;

    // Shows and raises the panel.
    void show();
    QDialog* window() const { return m_window; }

    // The owner's operations, borrowed; null until the owner sets them.
    IScanTWain* scanner = nullptr;

private:
    QPointer<QDialog> m_window;
};

// One scanner device as SANE lists it.
struct ScanDevice {
    std::string name;
    std::string vendor;
    std::string model;
    std::string type;

    bool operator==(const ScanDevice&) const = default;
};

// The SANE connection of one window. Every SANE call runs beside the UI thread, one at a time:
// listing the devices, opening the chosen one (kept open for later scans) and reading pages,
// which reach the window's page sink on the UI thread in the order they were scanned. A source
// that is not a feeder gives one page a scan; a feeder gives pages until it is empty. The
// destructor ends a running scan and joins its thread. UI thread.
class CSaneSource {
public:
    // A scanned page with its resolution (dots per inch).
    using PageSink = std::function<void(const QImage& page, int dpi)>;
    // A finished scan: the pages it gave; false with the reason in the process-wide last error.
    using ScanDone = std::function<void(bool ok, int pages)>;

    // Pages and ends reach `context` (a QObject on the UI thread); none once it is gone.
    CSaneSource(QObject* context, PageSink pages, ScanDone done = {});
    ~CSaneSource();
    CSaneSource(const CSaneSource&) = delete;
    CSaneSource& operator=(const CSaneSource&) = delete;

    // Lists the devices beside the UI thread and hands them to `done` there (empty on failure,
    // with the last error set).
    void listDevices(std::function<void(std::vector<ScanDevice>)> done);
    // The device the next scan uses; choosing another closes the one open.
    void setDevice(const std::string& name);
    const std::string& device() const { return m_device; }
    // Option values ("name", "value" as the device lists them) set before each scan.
    void setOptions(std::vector<std::pair<std::string, std::string>> options);
    // Starts a scan (a scan still running is ended first); false without a device.
    bool acquire();
    // The same; without a device chosen, the first one listed scans once the list arrives
    // (nothing scans when none is listed). A list arriving after this source or its context
    // is gone is dropped.
    bool acquireWithDefault();
    bool isScanning() const;
    // Ends a running scan and waits for its thread.
    void cancel();
    // How many times a device was opened; tests see the connection reused.
    int openCount() const;
    // The device chooser over parent, filled beside the UI thread, the current device (else
    // the first listed) preselected; true with the chosen device set.
    bool chooseDevice(QWidget* parent);

private:
    struct Shared;
    QPointer<QObject> m_context;
    PageSink m_pages;
    ScanDone m_done;
    std::string m_device;
    std::vector<std::pair<std::string, std::string>> m_options;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CWorkTask> m_task;      // scans
    std::unique_ptr<CWorkTask> m_listTask;  // device lists
};
