/*
 * Keeps one OCR dictionary entry in a record and mirrors it to an XML element. Getters and setters
 * take the settings lock for their whole body; a setter also calls save under that lock, so the
 * change and its writing form one step. load and save take no lock themselves. The rectangle is
 * held as text and converted only in setRect and getRect.
 */
#include "settings/faxocrdictconfig.h"

#include "platform/text.h"
#include "settings/settingsenv.h"

using fax::settings::splitList;
using fax::text::toInt;

CFaxOCRDictConfig::CFaxOCRDictConfig(CXmlNodePtr element, IFaxShell*, IFaxSettingsHelper*,
                                     CONFIG_DATA* data)
    : CFaxSettingsBaseClass(std::move(element)), m_data(data ? data : new CONFIG_DATA()) {
    // A record passed in already has its values, and reading the element would overwrite them.
    if (!data)
        load();
}

void CFaxOCRDictConfig::load() {
    m_data->name = readText("dictName", "");
    m_data->dictPath = readText("dictPath", "");
    m_data->sourcePath = readText("sourceTifPath", "");
    m_data->rect = readText("dictRect", "");
    m_data->underline = readInt("hasUnderline", 0);
}

void CFaxOCRDictConfig::save() {
    writeText("dictName", m_data->name);
    writeText("dictPath", m_data->dictPath);
    writeText("sourceTifPath", m_data->sourcePath);
    writeText("dictRect", m_data->rect);
    writeInt("hasUnderline", m_data->underline);
}

bool CFaxOCRDictConfig::getUnderline() {
    auto lock = lockSettings();
    return m_data->underline != 0;
}

// Stores 1 or 0, whereas the getter accepts any nonzero number from the file as true.
void CFaxOCRDictConfig::setUnderline(bool on) {
    auto lock = lockSettings();
    m_data->underline = on ? 1 : 0;
    save();
}

std::string CFaxOCRDictConfig::getName() {
    auto lock = lockSettings();
    return m_data->name;
}

void CFaxOCRDictConfig::setName(const std::string& name) {
    auto lock = lockSettings();
    m_data->name = name;
    save();
}

std::string CFaxOCRDictConfig::getDictPath() {
    auto lock = lockSettings();
    return m_data->dictPath;
}

void CFaxOCRDictConfig::setDictPath(const std::string& path) {
    auto lock = lockSettings();
    m_data->dictPath = path;
    save();
}

std::string CFaxOCRDictConfig::getSourcePath() {
    auto lock = lockSettings();
    return m_data->sourcePath;
}

void CFaxOCRDictConfig::setSourcePath(const std::string& path) {
    auto lock = lockSettings();
    m_data->sourcePath = path;
    save();
}

void CFaxOCRDictConfig::setRect(const RECT* rect) {
    // A null rectangle leaves the stored one unchanged and causes no save.
    if (!rect)
        return;
    auto lock = lockSettings();
    m_data->rect = rectText(*rect);
    save();
}

std::string CFaxOCRDictConfig::rectText(const RECT& rect) {
    // Left 10, top 20, right 110 and bottom 60 give "10,20,110,60"; getRect depends on this order.
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

void CFaxOCRDictConfig::getRect(RECT* rect) {
    if (!rect)
        return;
    auto lock = lockSettings();
    const std::vector<std::string> parts = splitList(m_data->rect, ',');
    // Anything but four parts, such as "10,20,110", leaves the caller's rectangle untouched.
    // Callers should therefore initialise it before the call.
    if (parts.size() != 4)
        return;
    rect->left = toInt(parts[0]);
    rect->top = toInt(parts[1]);
    rect->right = toInt(parts[2]);
    rect->bottom = toInt(parts[3]);
}
