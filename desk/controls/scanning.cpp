/*
 * Scans pages through the SANE library and hands them to a sink as images. acquire() copies its
 * settings into a work of m_task, which opens the device, sets the options, reads frames, turns
 * them into a page and queues that to the context object; the result goes to m_done at the end.
 * The open handle lives in Shared and is kept for the next scan. The library is initialised on
 * first need and released with the last source, both under g_saneLock. Failures are reported
 * through FaxErrorHelper.
 */
#include "desk/controls/scanning.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "common/faxerrorhelper.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/worktask.h"
#include "platform/systemlibrary.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kScanPanelForm = 179;
constexpr unsigned kSelectButton = 5037;
constexpr unsigned kSelectButtonBelow = 5085;
constexpr unsigned kScanButton = 5079;
constexpr unsigned kDoneButton = 5058;

// The scanner library and the libraries it needs are loaded when scanning first starts, not
// with the client.
struct SaneApi {
    // decltype only reads the header's declarations, so the pointers keep the exact signatures
    // without the client being linked against the library.
    decltype(&::sane_init) init;
    decltype(&::sane_exit) exit;
    decltype(&::sane_get_devices) getDevices;
    decltype(&::sane_open) open;
    decltype(&::sane_close) close;
    decltype(&::sane_get_option_descriptor) getOptionDescriptor;
    decltype(&::sane_control_option) controlOption;
    decltype(&::sane_get_parameters) getParameters;
    decltype(&::sane_start) start;
    decltype(&::sane_read) read;
    decltype(&::sane_cancel) cancel;
    decltype(&::sane_strstatus) strstatus;
};

const fax::platform::LibraryFunctions<SaneApi>& saneFunctions() {
    static const fax::platform::LibraryFunctions<SaneApi> functions(
        "libsane.so.1", [](fax::platform::SystemLibrary& library, SaneApi& fn) {
            // One missing name makes the whole set fail, so a loaded SaneApi has no null members.
            return library.resolve("sane_init", fn.init) && library.resolve("sane_exit", fn.exit) &&
                   library.resolve("sane_get_devices", fn.getDevices) &&
                   library.resolve("sane_open", fn.open) &&
                   library.resolve("sane_close", fn.close) &&
                   library.resolve("sane_get_option_descriptor", fn.getOptionDescriptor) &&
                   library.resolve("sane_control_option", fn.controlOption) &&
                   library.resolve("sane_get_parameters", fn.getParameters) &&
                   library.resolve("sane_start", fn.start) &&
                   library.resolve("sane_read", fn.read) &&
                   library.resolve("sane_cancel", fn.cancel) &&
                   library.resolve("sane_strstatus", fn.strstatus);
        });
    return functions;
}

// The library's functions once saneReady() said yes.
const SaneApi& sane() {
    return *saneFunctions().get();
}

// SANE is initialised once for every source alive; the library's global calls (init, exit,
// listing, open, close) go one at a time.
std::mutex g_saneLock;
// Sources alive, whether or not they ever scan, and whether init has succeeded since the last
// exit. Both are guarded by g_saneLock.
int g_saneUsers = 0;
bool g_saneReady = false;

void saneFailed(const std::string& device, SANE_Status status) {
    FaxErrorHelper::setException(
        FaxErrorHelper::FAX_FAILED,
        fax::text::formatText(resString(fax::strid::SCAN_FAILED).toStdString(),
                              {std::string(sane().strstatus(status))}),
        device);
}

// Under g_saneLock.
bool saneReady() {
    if (!g_saneReady) {
        if (!saneFunctions().get()) {
            // saneFailed() cannot serve here: it takes its text from the library that did not
            // load.
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED,
                fax::text::formatText(resString(fax::strid::SCAN_FAILED).toStdString(),
                                      {saneFunctions().failure()}),
                "");
            return false;
        }
        SANE_Int version = 0;
        const SANE_Status status = sane().init(&version, nullptr);
        if (status != SANE_STATUS_GOOD) {
            saneFailed({}, status);
            return false;
        }
        // Set only on success, so after a failed init the next call tries again.
        g_saneReady = true;
    }
    return true;
}

// Only `text` is lowered, so `part` must be given in lower case.
bool containsNoCase(const std::string& text, const char* part) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

// Looks an option up by name, as SANE addresses options by number. Returns -1 when there is none,
// and then leaves `out` untouched.
int findOption(SANE_Handle handle, const std::string& name, const SANE_Option_Descriptor** out) {
    SANE_Int count = 0;
    // By the SANE standard option 0 holds the number of options, itself included; the search
    // therefore starts at 1.
    if (sane().controlOption(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane().getOptionDescriptor(handle, i);
        if (d && d->name && name == d->name) {
            *out = d;
            return i;
        }
    }
    return -1;
}

// Turns the text into the type the option's descriptor asks for and sets it. An option that is
// unknown, inactive or not settable from software gives SANE_STATUS_INVAL.
SANE_Status setOption(SANE_Handle handle, const std::string& name, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(handle, name, &d);
    if (index < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
        return SANE_STATUS_INVAL;
    // stoi and stod throw on text that is no number or out of range; the catch turns that into
    // SANE_STATUS_INVAL.
    try {
        switch (d->type) {
            case SANE_TYPE_BOOL: {
                // Words other than these three, spelled exactly so, switch the option off.
                SANE_Bool b =
                    (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE;
                return sane().controlOption(handle, index, SANE_ACTION_SET_VALUE, &b, nullptr);
            }
            case SANE_TYPE_INT: {
                SANE_Int v = std::stoi(value);
                return sane().controlOption(handle, index, SANE_ACTION_SET_VALUE, &v, nullptr);
            }
            case SANE_TYPE_FIXED: {
                // SANE_Fixed counts in 1/65536: "1.5" becomes 98304.
                SANE_Fixed v = SANE_FIX(std::stod(value));
                return sane().controlOption(handle, index, SANE_ACTION_SET_VALUE, &v, nullptr);
            }
            case SANE_TYPE_STRING: {
                // The option's size includes the closing zero, and the backend may read that many
                // bytes, so the buffer has the full size. A longer value is cut; the zero-filled
                // vector keeps it terminated.
                std::vector<char> text(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)));
                std::strncpy(text.data(), value.c_str(), text.size() - 1);
                return sane().controlOption(handle, index, SANE_ACTION_SET_VALUE, text.data(),
                                            nullptr);
            }
            default:
                return SANE_STATUS_UNSUPPORTED;
        }
    } catch (const std::exception&) {
        return SANE_STATUS_INVAL;
    }
}

std::string stringOption(SANE_Handle handle, const char* name) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(handle, name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap))
        return {};
    // The extra byte keeps the text terminated even when the backend fills the whole size.
    std::vector<char> text(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)) + 1, '\0');
    if (sane().controlOption(handle, index, SANE_ACTION_GET_VALUE, text.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return text.data();
}

// The resolution now set, in whole dots per inch, or 0 when it cannot be read.
int resolutionOf(SANE_Handle handle) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(handle, SANE_NAME_SCAN_RESOLUTION, &d);
    if (index < 0 || d->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
        return 0;
    SANE_Word value = 0;
    if (sane().controlOption(handle, index, SANE_ACTION_GET_VALUE, &value, nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    // A fixed-point value is rounded to the nearest whole: 299.6 gives 300.
    return d->type == SANE_TYPE_FIXED ? static_cast<int>(SANE_UNFIX(value) + 0.5) : value;
}

// The bytes of one frame; false on a read failure or a stop. `lines` may be unknown (-1).
SANE_Status readFrame(SANE_Handle handle, const std::stop_token& stop, std::vector<uint8_t>& data) {
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (;;) {
        // A stop is noticed only between reads, so it waits for the read in progress to return.
        if (stop.stop_requested())
            return SANE_STATUS_CANCELLED;
        SANE_Int got = 0;
        const SANE_Status status =
            sane().read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
        // End of file is how SANE ends a complete frame, so it counts as success here.
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        // The backend may deliver less than the buffer holds; only `got` bytes are valid.
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
    }
}

// One sample of a row: 8-bit as it is, 16-bit (host order) by its high byte.
uint8_t sample(const uint8_t* row, int index, int depth) {
    if (depth == 16) {
        uint16_t v = 0;
        // Copied rather than read through a pointer, as the row need not be aligned for 16-bit
        // access. `index` counts samples, not bytes: 0x1234 gives 0x12.
        std::memcpy(&v, row + 2 * index, 2);
        return static_cast<uint8_t>(v >> 8);
    }
    return row[index];
}

// A page from the frames of one scan; null when the format is not one of SANE's.
QImage pageFromFrames(const SANE_Parameters& p, const std::vector<std::vector<uint8_t>>& planes,
                      const std::vector<SANE_Frame>& kinds) {
    // One set of parameters serves all the frames, so they must agree in line length and width.
    const int bpl = p.bytes_per_line;
    const int width = p.pixels_per_line;
    if (bpl <= 0 || width <= 0 || planes.empty())
        return {};
    // Counted from the bytes received, as the scanner may not know the line count beforehand. An
    // unfinished last line is dropped: 1050 bytes at 100 a line give 10 rows.
    const int height = static_cast<int>(planes.front().size() / static_cast<std::size_t>(bpl));
    if (height <= 0)
        return {};
    if (kinds.front() == SANE_FRAME_GRAY && p.depth == 1) {
        QImage page(width, height, QImage::Format_Mono);
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // a set bit is black
        for (int y = 0; y < height; ++y)
            std::memcpy(page.scanLine(y), planes[0].data() + y * bpl,
                        static_cast<std::size_t>(std::min<qsizetype>(bpl, page.bytesPerLine())));
        return page;
    }
    // From here on samples are whole bytes or pairs; for other depths acquire() turns the null
    // image into an "unsupported" failure.
    if (p.depth != 8 && p.depth != 16)
        return {};
    if (kinds.front() == SANE_FRAME_GRAY) {
        QImage page(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = planes[0].data() + y * bpl;
            uchar* out = page.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = sample(row, x, p.depth);
        }
        return page;
    }
    QImage page(width, height, QImage::Format_RGB888);
    if (kinds.front() == SANE_FRAME_RGB) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = planes[0].data() + y * bpl;
            uchar* out = page.scanLine(y);
            // SANE's RGB frames and Format_RGB888 have the same sample order, so a row is copied
            // as 3 * width samples.
            for (int x = 0; x < 3 * width; ++x)
                out[x] = sample(row, x, p.depth);
        }
        return page;
    }
    // Three passes: one frame per colour.
    page.fill(Qt::black);
    for (std::size_t f = 0; f < planes.size(); ++f) {
        // Frames may come in a different order, so the place in the pixel follows from the frame's
        // kind: 0, 1 or 2 for red, green or blue.
        const int channel = kinds[f] == SANE_FRAME_RED ? 0 : kinds[f] == SANE_FRAME_GREEN ? 1 : 2;
        const int rows =
            std::min(height, static_cast<int>(planes[f].size() / static_cast<std::size_t>(bpl)));
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = planes[f].data() + y * bpl;
            uchar* out = page.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[3 * x + channel] = sample(row, x, p.depth);
        }
    }
    return page;
}

}  // namespace

// ---- CScanDialog

CScanDialog::CScanDialog(QWidget* parent) {
    std::unique_ptr<QDialog> dialog = resDialog(kScanPanelForm, parent);
    // Without the form m_window stays unset, and show() then does nothing.
    if (!dialog)
        return;
    m_window = dialog.release();  // its parent's now
    // Not modal, so the rest of the client stays usable while the panel is open.
    m_window->setModal(false);
    if (auto* below = resControl<QPushButton>(m_window, kSelectButtonBelow))
        below->hide();
    for (unsigned id : {kSelectButton, kSelectButtonBelow})
        if (auto* button = resControl<QPushButton>(m_window, id))
            QObject::connect(button, &QPushButton::clicked, m_window, [this] {
                // Looked up at each click, not when connecting, so `scanner` may be set or cleared
                // while the panel exists.
                if (scanner)
                    scanner->selectSource();
            });
    if (auto* scan = resControl<QPushButton>(m_window, kScanButton))
        QObject::connect(scan, &QPushButton::clicked, m_window, [this] {
            if (scanner)
                scanner->acquire();
        });
    if (auto* done = resControl<QPushButton>(m_window, kDoneButton))
        QObject::connect(done, &QPushButton::clicked, m_window, &QDialog::hide);
}

void CScanDialog::show() {
    if (!m_window)
        return;
    m_window->show();
    // A panel already open behind other windows comes to the front.
    m_window->raise();
    m_window->activateWindow();
}

// ---- CSaneSource

struct CSaneSource::Shared {
    // Used by one work at a time, and by the destructor once the work has ended.
    SANE_Handle handle = nullptr;
    // The device `handle` belongs to; acquire() compares it to decide whether the handle can be
    // used again.
    std::string openDevice;
    std::atomic<int> opens{0};
    // True from just before the first start until the scan has been cancelled or finished on the
    // device.
    std::atomic<bool> reading{false};
    // Cleared when the source goes: pages still on their way are dropped.
    std::atomic<bool> alive{true};
};

CSaneSource::CSaneSource(QObject* context, PageSink pages, ScanDone done)
    : m_context(context),
      m_pages(std::move(pages)),
      m_done(std::move(done)),
      m_shared(std::make_shared<Shared>()),
      m_task(std::make_unique<CWorkTask>()),
      m_listTask(std::make_unique<CWorkTask>()) {
    std::lock_guard lock(g_saneLock);
    // Only counted here; the library is not touched until a listing or a scan needs it.
    ++g_saneUsers;
}

CSaneSource::~CSaneSource() {
    // The order matters. Clearing `alive` first drops pages already queued, and cancel() then
    // waits until no work uses the handle. g_saneLock may be taken only after that: the work takes
    // it too, and waiting for the work while holding it would block both.
    m_shared->alive = false;
    cancel();
    m_task.reset();
    m_listTask.reset();
    std::lock_guard lock(g_saneLock);
    if (m_shared->handle)
        sane().close(m_shared->handle);
    // The count must drop even when the library was never initialised, so it comes first in the
    // condition. With two sources alive, the first to go leaves 1 and the library stays.
    if (--g_saneUsers == 0 && g_saneReady) {
        sane().exit();
        g_saneReady = false;
    }
}

void CSaneSource::listDevices(std::function<void(std::vector<ScanDevice>)> done) {
    // Runs as a work of its own task, so a listing does not stop a running scan. Failures give an
    // empty list, as does a search without a find; only the last error tells them apart.
    m_listTask->start(
        [](std::stop_token) {
            std::vector<ScanDevice> devices;
            std::lock_guard lock(g_saneLock);
            if (!saneReady())
                return devices;
            const SANE_Device** list = nullptr;
            // SANE_FALSE asks for scanners on the network as well, not just local ones.
            const SANE_Status status = sane().getDevices(&list, SANE_FALSE);
            if (status != SANE_STATUS_GOOD) {
                saneFailed({}, status);
                return devices;
            }
            // The list ends with a null pointer and stays the library's, valid until the next
            // listing, so its texts are copied while the lock is held.
            for (int i = 0; list && list[i]; ++i)
                devices.push_back(
                    {list[i]->name ? list[i]->name : "", list[i]->vendor ? list[i]->vendor : "",
                     list[i]->model ? list[i]->model : "", list[i]->type ? list[i]->type : ""});
            return devices;
        },
        CWorkReceiver(m_context.data()), std::move(done));
}

int CSaneSource::openCount() const {
    return m_shared->opens.load();
}

// A scan already started keeps the device it was given, as acquire() copies the name; the options
// behave the same way.
void CSaneSource::setDevice(const std::string& name) {
    m_device = name;
}

void CSaneSource::setOptions(std::vector<std::pair<std::string, std::string>> options) {
    m_options = std::move(options);
}

bool CSaneSource::isScanning() const {
    // The second test also covers the time when the device is being opened and set up, before
    // `reading` is set.
    return m_shared->reading.load() || !m_task->done();
}

bool CSaneSource::acquireWithDefault() {
    if (!m_device.empty())
        return acquire();
    // The list task goes with this source, and its result with it.
    listDevices([this](std::vector<ScanDevice> devices) {
        if (devices.empty())
            return;
        // Checked again, as a device may have been chosen while the listing ran; that choice wins
        // over the first scanner found.
        if (m_device.empty())
            setDevice(devices.front().name);
        (void)acquire();  // a failure reaches the last error
    });
    // Says only that the search has started, not that a scanner was found.
    return true;
}

void CSaneSource::cancel() {
    // The work sees its stop after the read in progress and cancels the scan itself: the
    // backend ends its reader while that waits on its pipe, never while it is in the middle of
    // a call of its own.
    m_task->stop();
    // Blocks the caller until the work has ended; after that the handle is free for others.
    m_task->wait();
}

bool CSaneSource::acquire() {
    if (m_device.empty()) {
        saneFailed({}, SANE_STATUS_INVAL);
        return false;
    }
    // The work uses the shared handle, so a scan still running is stopped and waited for before a
    // new one starts.
    cancel();
    struct Result {
        bool ok = true;
        int pages = 0;
    };
    QPointer<QObject> context = m_context;
    auto sink = m_pages;
    // Takes copies of all it needs and not `this`, so later changes to the source do not reach a
    // running scan.
    m_task->start(
        [shared = m_shared, device = m_device, options = m_options, context,
         sink](std::stop_token stop) {
            Result result;
            auto fail = [&](SANE_Status status) {
                saneFailed(device, status);
                result.ok = false;
            };
            {
                std::lock_guard lock(g_saneLock);
                if (!saneReady()) {
                    result.ok = false;
                    return result;
                }
                // The same device stays open from scan to scan; only a change of device closes the
                // handle and opens another.
                if (shared->handle && shared->openDevice != device) {
                    sane().close(shared->handle);
                    shared->handle = nullptr;
                }
                if (!shared->handle) {
                    const SANE_Status status = sane().open(device.c_str(), &shared->handle);
                    if (status != SANE_STATUS_GOOD) {
                        // A failed open may leave something in the handle; it must be null, or the
                        // next scan would use it and the destructor would close it.
                        shared->handle = nullptr;
                        fail(status);
                        return result;
                    }
                    shared->openDevice = device;
                    ++shared->opens;
                }
            }
            SANE_Handle handle = shared->handle;
            // Set in the given order, since one option may activate another; setOption() looks
            // each up afresh. The first one refused ends the work before anything is scanned, and
            // the error names it as "device: name=value".
            for (const auto& [name, value] : options)
                if (const SANE_Status status = setOption(handle, name, value);
                    status != SANE_STATUS_GOOD) {
                    saneFailed(device + ": " + name + "=" + value, status);
                    result.ok = false;
                    return result;
                }
            // Read after the options are set, as they may have chosen the source. "Automatic
            // Document Feeder" contains "feeder" and leads to page after page; other sources give
            // one page.
            const bool feeder = [&] {
                const std::string source = stringOption(handle, SANE_NAME_SCAN_SOURCE);
                return containsNoCase(source, "feeder") || containsNoCase(source, "adf");
            }();
            // Asked of the device rather than taken from the options, as a backend may round the
            // requested value.
            const int dpi = resolutionOf(handle);
            shared->reading = true;
            while (!stop.stop_requested()) {
                std::vector<std::vector<uint8_t>> planes;
                std::vector<SANE_Frame> kinds;
                SANE_Parameters params{};
                SANE_Status status = SANE_STATUS_GOOD;
                // One round per frame. SANE wants a start for each frame, so a three-pass colour
                // page takes three rounds, until last_frame is set.
                for (;;) {
                    status = sane().start(handle);
                    if (status != SANE_STATUS_GOOD)
                        break;
                    // Only after the start are the parameters final; before it they are an
                    // estimate.
                    status = sane().getParameters(handle, &params);
                    if (status != SANE_STATUS_GOOD)
                        break;
                    planes.emplace_back();
                    kinds.push_back(params.format);
                    status = readFrame(handle, stop, planes.back());
                    if (status != SANE_STATUS_GOOD || params.last_frame)
                        break;
                }
                // An empty feeder ends the scan; it fails only when it gave nothing.
                if (status == SANE_STATUS_NO_DOCS && planes.empty()) {
                    // With three sheets in the feeder the fourth start finds none; three pages are
                    // counted by then, so the scan ends well. Running out in the middle of a page
                    // is handled as a failure further down.
                    if (result.pages == 0)
                        fail(status);
                    break;
                }
                // A stop from our side is no failure and keeps the pages so far. A cancel reported
                // without one, for instance from a button on the device, goes on to the failure
                // below.
                if (status == SANE_STATUS_CANCELLED && stop.stop_requested())
                    break;
                if (status != SANE_STATUS_GOOD) {
                    fail(status);
                    break;
                }
                QImage page = pageFromFrames(params, planes, kinds);
                if (page.isNull()) {
                    fail(SANE_STATUS_UNSUPPORTED);
                    break;
                }
                ++result.pages;
                if (context)
                    QMetaObject::invokeMethod(
                        context.data(),
                        [context, shared, sink, page = std::move(page), dpi] {
                            // Checked on delivery, in the context's thread: the source may have
                            // gone since the page was queued. The lambda's share of `shared` keeps
                            // `alive` readable even then.
                            if (context && shared->alive && sink)
                                sink(page, dpi);
                        },
                        Qt::QueuedConnection);
                // On a flatbed another start would scan the same sheet again.
                if (!feeder)
                    break;
            }
            // SANE needs this after every scan, finished or broken off, before the device takes
            // new settings. The loop's exits all lead here; the returns above come before the
            // first start. The handle stays open.
            sane().cancel(handle);
            shared->reading = false;
            return result;
        },
        CWorkReceiver(m_context.data()),
        [this](Result result) {
            if (m_done)
                m_done(result.ok, result.pages);
        });
    // Only says that the work was started; how the scan went is told to m_done.
    return true;
}

bool CSaneSource::chooseDevice(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName("scannerChooser");
    dialog.setWindowTitle(resString(fax::strid::SCANNER_CHOOSER_TITLE));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("scanners");
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Stays off until a row is current, so an empty list cannot be confirmed.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [buttons](int row) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0);
    });
    const std::string current = m_device;
    // The list arrives while the dialog runs; a dialog gone by then takes nothing.
    QPointer<QListWidget> target = list;
    listDevices([target, current](std::vector<ScanDevice> devices) {
        if (!target)
            return;
        // The scanner in use is preselected, else the first one. With no devices the row stays -1
        // and OK remains disabled.
        int chosen = devices.empty() ? -1 : 0;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const ScanDevice& d = devices[i];
            auto* item = new QListWidgetItem(
                QString::fromStdString(d.vendor + " " + d.model + " (" + d.name + ")"), target);
            // The item's text is for reading only; the SANE name, needed to open the device,
            // travels as item data.
            item->setData(Qt::UserRole, QString::fromStdString(d.name));
            if (d.name == current)
                chosen = static_cast<int>(i);
        }
        target->setCurrentRow(chosen);
    });
    // exec() runs its own event loop, which is what lets the listing arrive while this call waits.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    const std::string chosen = list->currentItem()->data(Qt::UserRole).toString().toStdString();
    // A scanner listed without a name cannot be opened, so the device chosen before is kept.
    if (chosen.empty())
        return false;
    setDevice(chosen);
    return true;
}
