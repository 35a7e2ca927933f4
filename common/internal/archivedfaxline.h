#pragma once
// The receive-listing line of an archived fax TIFF file.

#include <string>

// Nineteen TAB-terminated fields in listing order f to z, filled from the file's fax
// parameters: file name (after the last "/" or "\"), page length, page count, "-rw-rw-rw",
// resolution, the first line of the description, the date "%d.%d.%d %d:%d" and the page width;
// the other fields empty. A file that cannot be read leaves the parameter fields empty.
std::string makeArchivedFaxLine(const std::string& tiffPath);
