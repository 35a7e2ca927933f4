#pragma once
// What a send record hands to the send sheet. Page files in the spool folder are the frame's
// (it moved them there: printed jobs, files of the auto-send folder) and go to the sheet, which
// keeps them past the record; any other file is someone else's and is shown where it is.

#include <string>

// Moves a page file into spoolDir as NAME.oif (the folder is made first); the new path, or the
// old one when the file could not be moved (it then stays where it is).
std::string spoolPageFile(const std::string& file, const std::string& spoolDir);

struct SendSheetFiles {
    std::string pageFile;    // the frame's page file; the record must let go of it
    std::string attachment;  // someone else's file, neither moved nor deleted

    bool operator==(const SendSheetFiles&) const = default;
};

// The files for a record's converted document and first file: a document is moved into the
// spool folder first; a first file directly in the spool folder is a page file.
SendSheetFiles sendSheetFiles(const std::string& document, const std::string& firstFile,
                              const std::string& spoolDir);
