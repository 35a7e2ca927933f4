#pragma once
// Client calls of the local fax engine: registration and document conversion to fax TIFF.
// A zero result means success. Any thread may call them; a conversion runs in the caller's
// thread and returns when it has finished.

// FaxCreate results other than FAXMAN_OK.
enum : int {
    FAXMAN_OK = 0,
    FAXMAN_E_HANDLE = 1,   // the handle was not given out by FaxRegisterApp
    FAXMAN_E_ARGS = 2,     // a missing source or target path
    FAXMAN_E_OPEN = 3,     // the source cannot be opened
    FAXMAN_E_FORMAT = 4,   // the source is neither a TIFF, an image, PDF nor PostScript
    FAXMAN_E_DAMAGED = 5,  // the source's pages cannot be decoded
    FAXMAN_E_ENGINE = 6,   // the PDF/PostScript interpreter failed or gave no page
    FAXMAN_E_WRITE = 7,    // the target cannot be written
};

// Registers an application (printer name and window may be null); returns its handle, never 0.
long FaxRegisterApp(const char* printerName, void* window);

// Asks for the engine's notifications of the kinds in `mask`; 0, or FAXMAN_E_HANDLE.
int FaxSubscribe(long handle, unsigned long mask);

// Converts the document `source` into the fax TIFF `target` (replaced when it exists): one-bit
// pages, 1728 pixels wide, 204 dpi across and 196 dpi down (pages of a TIFF already at fax
// resolution keep theirs), CCITT Group 3. TIFF and image files are converted here, PDF and
// PostScript through Ghostscript. `flags` must be 0. The source is only read. On failure an
// existing target is left as it was and no partial file remains.
int FaxCreate(long handle, const char* source, const char* target, long flags);
