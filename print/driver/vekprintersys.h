#pragma once
/* VekPrinterSys: the callbacks every job of a fax printer goes through. The CUPS backend
   "faxdesk" calls them in this order: StartDocEntry, for each page StartPageEntry,
   ImageProcessing (for raster bands, when there are any) and EndPageEntry, then EndDocEntry,
   which puts the job into the spool folder of the user the process runs as and starts the job
   notifier for it. The state is process-wide: the calls of one job come in sequence. Every
   export returns 0. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the printer handle given to EndDocEntry points to. */
typedef struct VEK_PRINTER_JOB {
    const char* printerName; /* the fax queue; NULL or empty when unknown */
    int dataFd;              /* the job's document, read from its current offset to its end */
} VEK_PRINTER_JOB;

/* Keeps the job id; the document name (UTF-16, may be NULL) is not used. */
uint16_t StartDocEntry(const uint16_t* documentName, int jobId);
/* Starts a page: both sums of ImageProcessing go back to 0. */
uint16_t StartPageEntry(void);
/* Adds a band's scan lines and pixel bytes to the page's sums and traces them. */
uint16_t ImageProcessing(const void* bits, unsigned scanLines, unsigned pixelBytes,
                         unsigned bitsPerPixel, unsigned imageWidth);
uint32_t EndPageEntry(void);
/* `printer` is a VEK_PRINTER_JOB (NULL: no job data, nothing is done). Copies the job into a
   new spool file "FAX<time>_<n>.spl" of the user's spool folder, reads the install root from
   the path file and starts "<root>bin/FaxJobNotify -S <printer> <spool file>". */
uint16_t EndDocEntry(void* printer);

#ifdef __cplusplus
}
#endif
