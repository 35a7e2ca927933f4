#pragma once
// An XML document kept in memory and saved to the file it was opened from. Saving never
// overwrites the file in place: a temporary file beside it is written, flushed and renamed over
// it, readable by the owner only. Failures leave their reason in FaxErrorHelper.

#include "common/xmlnode.h"

#include <memory>
#include <string>

class CXml {
public:
    CXml();
    ~CXml();
    CXml(const CXml&) = delete;
    CXml& operator=(const CXml&) = delete;

    // Loads the file. A missing file becomes a new document with the root element "xmlRoot",
    // saved at once. A damaged file keeps what could be read (or an empty "xmlRoot"), is copied
    // to path + ".bad" and answers false with the reason in the last error; the document is
    // usable in every case. A file that cannot be read, or a damaged one that cannot be copied,
    // is never saved over: Save refuses until the next Open.
    bool Open(const std::string& path);
    // Starts a new document bound to path with the root element rootName; nothing is written
    // until Save.
    void Create(const std::string& path, const std::string& rootName);
    // The root element; null when no document is open.
    CXmlNodePtr GetRoot();
    // Writes the document to the path it was opened from; false on failure (the old file stays
    // whole) or when Open left the file to be kept.
    [[nodiscard]] bool Save();
    // Writes the document to another path the same way; the document stays bound to its own.
    [[nodiscard]] bool SaveAs(const std::string& path);
    // Releases the document; nodes still held keep their copy of it alive.
    void Close();
    bool IsOpen() const;
    const std::string& GetPath() const { return m_path; }

private:
    std::shared_ptr<CXmlNode::Document> m_doc;
    std::string m_path;
    bool m_keepFile = false;  // the file on disk must not be replaced
};
