/*
 * Reads an XML file into a pugixml tree, hands out handles to its elements and writes the tree
 * back as UTF-8. CXml and its handles share one Document, so a handle outlives Close or a second
 * Open but then still sees the old tree. Open ends with a new, a loaded or a rescued document, and
 * sets m_keepFile when the file could be neither read nor copied aside; SaveAs obeys that flag.
 * Reading a value with a default can itself change the tree, and this reaches the disk only at the
 * next save.
 */
#include "common/xml.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/faxerrorhelper.h"
#include "platform/safefile.h"

struct CXmlNode::Document {
    pugi::xml_document doc;
};

namespace {

constexpr const char* kRootName = "xmlRoot";

// A null pointer gives an empty pugixml handle, on which reads yield empty results and edits do
// nothing.
pugi::xml_node wrap(pugi::xml_node_struct* node) {
    return pugi::xml_node(node);
}

using fax::errnoText;

// The whole content of a regular file; false with the reason in err.
bool readWhole(const std::string& path, std::string& content, int& err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    err = ok ? 0 : errno;
    // open() accepts a directory for reading, so it is turned down here.
    if (ok && S_ISDIR(st.st_mode)) {
        ok = false;
        err = EISDIR;
    }
    char buf[65536];
    while (ok) {
        // A short read is normal: the loop goes on until read() returns 0 at the end of the file.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            err = errno;
        } else if (n == 0) {
            break;
        } else {
            content.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// Replaced through the safe save; a configuration file is the user's alone.
bool atomicWrite(const std::string& path, const std::string& data) {
    const fax::platform::SaveResult saved =
        fax::platform::saveFile(path, data, fax::platform::SaveMode{0600, false});
    if (!saved)
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, errnoText(saved.error),
                                     path);
    return static_cast<bool>(saved);
}

}  // namespace

CXmlNode::CXmlNode(std::shared_ptr<Document> doc, pugi::xml_node_struct* node)
    : m_doc(std::move(doc)), m_node(node) {}

std::string CXmlNode::GetName() const {
    return wrap(m_node).name();
}

// With create left at its default, merely asking for a missing element adds an empty one to the
// tree, which a later save writes out. Null can still come back then, if pugixml cannot append.
CXmlNodePtr CXmlNode::GetChild(const std::string& name, bool create) {
    pugi::xml_node node = wrap(m_node);
    pugi::xml_node child = node.child(name.c_str());
    if (!child) {
        if (!create)
            return nullptr;
        child = node.append_child(name.c_str());
        if (!child)
            return nullptr;
    }
    return std::make_shared<CXmlNode>(m_doc, child.internal_object());
}

CXmlNodePtr CXmlNode::AppendChild(const std::string& name) {
    pugi::xml_node child = wrap(m_node).append_child(name.c_str());
    if (!child)
        return nullptr;
    return std::make_shared<CXmlNode>(m_doc, child.internal_object());
}

CXmlNodes CXmlNode::GetChildren() {
    std::vector<CXmlNodePtr> nodes;
    for (pugi::xml_node child : wrap(m_node).children()) {
        if (child.type() == pugi::node_element)
            nodes.push_back(std::make_shared<CXmlNode>(m_doc, child.internal_object()));
    }
    return CXmlNodes(std::move(nodes));
}

// An empty def leaves the tree untouched, so only a real default is stored.
std::string CXmlNode::GetValue(const std::string& def) {
    pugi::xml_text text = wrap(m_node).text();
    std::string value = text.get();
    if (value.empty()) {
        if (!def.empty())
            SetValue(def);
        return def;
    }
    return value;
}

int CXmlNode::GetValue(int def) {
    pugi::xml_text text = wrap(m_node).text();
    const char* value = text.get();
    if (!*value) {
        SetValue(def);
        return def;
    }
    errno = 0;
    // Text that is not a number gives 0 and not def: "abc" gives 0, "42abc" gives 42, and
    // "99999999999" is cut to INT32_MAX.
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value)
        return 0;
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(n);
}

void CXmlNode::SetValue(const std::string& text) {
    pugi::xml_node node = wrap(m_node);
    // Drop every text child so the element holds exactly the new text.
    for (pugi::xml_node child = node.first_child(); child;) {
        // The next sibling is taken first, because removing the child frees it.
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            node.remove_child(child);
        child = next;
    }
    // The text goes ahead of any child elements, which are kept. Empty text leaves no text node,
    // so the next GetValue falls back to its default.
    if (!text.empty())
        node.prepend_child(pugi::node_pcdata).set_value(text.c_str());
}

void CXmlNode::SetValue(int value) {
    SetValue(std::to_string(value));
}

// Frees the element and everything under it, so other handles to those elements must not be used
// afterwards either.
void CXmlNode::Remove() {
    pugi::xml_node node = wrap(m_node);
    pugi::xml_node parent = node.parent();
    if (parent)
        parent.remove_child(node);
    m_node = nullptr;
}

CXmlNodePtr CXmlNodes::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_nodes[static_cast<std::size_t>(index)];
}

CXml::CXml() = default;
CXml::~CXml() = default;

bool CXml::Open(const std::string& path) {
    m_path = path;
    m_keepFile = false;
    m_doc = std::make_shared<CXmlNode::Document>();
    std::error_code ec;
    // An error here, such as a parent directory that may not be searched, does not mean the file
    // is missing. Only a certain absence may lead to a new file.
    const bool present = std::filesystem::exists(path, ec);
    std::string content;
    int err = 0;
    if (!ec && !present) {
        m_doc->doc.append_child(kRootName);
        return Save();
    }
    if (ec)
        err = ec.value();
    else if (!readWhole(path, content, err))
        ec.assign(err, std::generic_category());
    if (ec) {
        // The content is unknown, so nothing may replace it.
        m_keepFile = true;
        m_doc->doc.append_child(kRootName);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     "The file " + path + " could not be read: " + errnoText(err),
                                     "It is kept as it is and changes are not saved to it");
        return false;
    }
    // Blank text that is an element's only content is kept, so a value of one space survives
    // saving and loading.
    const pugi::xml_parse_result result = m_doc->doc.load_buffer(
        content.data(), content.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
        pugi::encoding_utf8);
    // An empty file fails this test too, having no root element, and is treated as damaged.
    if (result && m_doc->doc.document_element())
        return true;

    // Keep the damaged file for the user and go on with what could be read. Without that copy
    // the file itself stays untouched.
    std::filesystem::copy_file(path, path + ".bad",
                               std::filesystem::copy_options::overwrite_existing, ec);
    m_keepFile = static_cast<bool>(ec);
    std::string reason = result ? "no root element" : result.description();
    if (!result)
        reason += " at offset " + std::to_string(result.offset);
    // pugixml keeps the nodes read before the error, so elements ahead of the damage stay usable.
    // Only when no root came through is the remainder, such as a lone comment, dropped for an
    // empty root.
    if (!m_doc->doc.document_element()) {
        m_doc->doc.reset();
        m_doc->doc.append_child(kRootName);
    }
    FaxErrorHelper::setException(
        FaxErrorHelper::FAX_FAILED, "The file " + path + " is damaged: " + reason,
        m_keepFile ? "No copy could be made (" + ec.message() +
                         "), so it is kept as it is and changes are not saved to it"
                   : "A copy was kept as " + path + ".bad");
    return false;
}

// The file is not looked at, so one already at path is replaced by the next Save.
void CXml::Create(const std::string& path, const std::string& rootName) {
    m_path = path;
    m_keepFile = false;
    m_doc = std::make_shared<CXmlNode::Document>();
    m_doc->doc.append_child(rootName.c_str());
}

CXmlNodePtr CXml::GetRoot() {
    if (!m_doc)
        return nullptr;
    pugi::xml_node root = m_doc->doc.document_element();
    // The root can be missing after Remove was called on it.
    if (!root)
        root = m_doc->doc.append_child(kRootName);
    return std::make_shared<CXmlNode>(m_doc, root.internal_object());
}

bool CXml::Save() {
    return SaveAs(m_path);
}

bool CXml::SaveAs(const std::string& path) {
    if (!m_doc || path.empty()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "No XML document is open", path);
        return false;
    }
    // Only the bound path is barred; the document can still be saved elsewhere.
    if (m_keepFile && path == m_path) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     "The file " + path + " was not saved",
                                     "It could not be read or copied when it was opened");
        return false;
    }
    std::ostringstream out;
    m_doc->doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return atomicWrite(path, out.str());
}

// The path stays bound, but Save fails until the next Open or Create.
void CXml::Close() {
    m_doc.reset();
    m_keepFile = false;
}

bool CXml::IsOpen() const {
    return m_doc != nullptr;
}
