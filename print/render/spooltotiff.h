#pragma once
// A print job's spool file turned into a multi-page fax TIFF. The spool file is an EMF spool
// file (pages found by their EMF header signature) or, for jobs from CUPS, a PDF document
// (known by its first bytes). Each EMF page is copied into a private temporary file and drawn
// there by a program of its own (emfpagefile.h). Each conversion keeps its state to itself; any
// thread may run one.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct tiff TIFF;

// Page starts of an EMF spool file, filled by readSpoolPageTable.
struct SPOOL_PAGE_TABLE {
    static constexpr int kMaxStarts = 4999;
    int count = 0;                // pages: the starts less the last one, or 1 for a single start
    std::vector<int64_t> starts;  // offsets from the start of the file, in file order
    std::string path;             // the page file that extractSpoolPage wrote last
};

// The longest one job's conversion may take, whatever its kind and number of pages.
constexpr int kSpoolJobTimeoutMs = 5 * 60 * 1000;

// Converts the spool file into the TIFF at `tiffPath` (196 lines per inch when `fine`, else
// 98; `rotate` turns portrait pages instead of landscape ones) and sets `pageCount` to the
// job's pages. A spool file of an unknown kind, a damaged header, no page or a job not done
// within `timeoutMs` leaves the TIFF and `pageCount` untouched and gives false. The TIFF is
// written beside its target and put in place when complete, so any failure leaves an earlier
// TIFF as it was. A page that cannot be drawn becomes a blank page. A set `stopped` is asked
// while the job is drawn; once it says true the drawing program is killed and the call fails.
bool convertSpoolToTiff(const std::string& spoolPath, const std::string& tiffPath, bool fine,
                        bool rotate, int& pageCount, int timeoutMs = kSpoolJobTimeoutMs,
                        const std::function<bool()>& stopped = {});

// The page file of a printed job, as both ends of the print road take it: a spool file "X.spl"
// (any case) is converted into the fax TIFF "X.tif" beside it (196 lines per inch, not turned)
// and stays; any other file is its own page file. Empty, with the reason in `error`, when the
// spool file cannot be converted within `timeoutMs` or `stopped` (as for convertSpoolToTiff)
// said true. Any thread: a worker's, never the user interface's.
std::string printedJobPageFile(const std::string& path, std::string& error,
                               int timeoutMs = kSpoolJobTimeoutMs,
                               const std::function<bool()>& stopped = {});

// The reason given when the printed job at `path` cannot be made into fax pages.
std::string printedJobFailure(const std::string& path);

// The header check: version, header size, a first record of type 12 with a positive size;
// `signature` gets the 6 bytes that start the first page's EMF.
bool readSpoolSignature(const std::string& spoolPath, std::array<uint8_t, 6>& signature);

// Finds the page starts (at most SPOOL_PAGE_TABLE::kMaxStarts); true when a page was found.
bool readSpoolPageTable(const std::string& spoolPath, SPOOL_PAGE_TABLE& table);

// Writes page `page` (from 1) into `destPath` (replaced through the one safe save) and records
// that path in the table. False when either file cannot be opened or written or the page is not
// in the table.
bool extractSpoolPage(const std::string& spoolPath, const std::string& destPath, int page,
                      SPOOL_PAGE_TABLE& table);

// Draws every page of the table into the TIFF (written beside it, then put in place). False
// when the TIFF cannot be written or the pages are not all drawn within `timeoutMs`.
bool renderSpoolPages(const std::string& spoolPath, const std::string& tiffPath,
                      const SPOOL_PAGE_TABLE& table, bool fine, bool rotate,
                      int timeoutMs = kSpoolJobTimeoutMs,
                      const std::function<bool()>& stopped = {});
