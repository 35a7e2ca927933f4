// Reading a fax number from a box of the page through glyphread.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "common/faxapputils.h"
#include "desk/libraries/faxfactories.h"
#include "desk/viewer/pages/glyphread/glyphread.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "iconfigfactory.h"
#include "ifaxocrconfig.h"

namespace {

// Each position is also the slot in m_ocr, so the index constants below depend on this order: slot
// 2 is glyph_read_try and slot 6 is glyph_read_regA.
constexpr const char* kOcrExports[8] = {"glyph_read_reg",    "glyph_read_train", "glyph_read_try",
                                        "glyph_read_update", "save_template",    "del_template",
                                        "glyph_read_regA",   "glyph_read_trainA"};
constexpr int kOcrTry = 2;
constexpr int kOcrRegA = 6;

void ocrLog(const char* line) {
    std::fprintf(stderr, "FaxDesk: %s\n", line);
}

// With no configuration to ask, the second reading in recognizeBox stays allowed.
bool useTrainA() {
    IConfigFactory* config = GetConfigFactory();
    IFaxOCROptionConfig* ocr = config ? config->getOCROptionConfig() : nullptr;
    return ocr ? ocr->getUseTrainA() : true;
}

}  // namespace

std::string CTIFFPageSet::defaultOcrLibraryPath() {
    return CFaxAppUtils::getLocalRootDir() + "lib/libglyphread.so";
}

// Drops the loaded library too, so that the next recognizeBox loads from the new path instead of
// calling into the old one.
void CTIFFPageSet::setOcrLibraryPath(const std::string& path) {
    unloadOcrLibrary();
    m_ocrLibraryPath = path;
}

void CTIFFPageSet::unloadOcrLibrary() {
    if (m_hOcrModule)
        dlclose(m_hOcrModule);
    // Pointers from dlsym are invalid after dlclose, so the handle and the table are cleared
    // together; a second call then closes nothing.
    m_hOcrModule = nullptr;
    std::fill(std::begin(m_ocr), std::end(m_ocr), nullptr);
}

bool CTIFFPageSet::loadOcrLibrary() {
    unloadOcrLibrary();
    // A full path only: never the working directory or the search path.
    if (m_ocrLibraryPath.empty() || m_ocrLibraryPath[0] != '/' ||
        !(m_hOcrModule = dlopen(m_ocrLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL))) {
        ocrLog("loadLibrary failed.");
        return false;
    }
    // All eight names must resolve or the library is dropped again, so a non-null handle means a
    // full table.
    for (int i = 0; i < 8; ++i) {
        m_ocr[i] = dlsym(m_hOcrModule, kOcrExports[i]);
        if (!m_ocr[i]) {
            ocrLog("GetProcAddress failed.");
            unloadOcrLibrary();
            return false;
        }
    }
    return true;
}

// Tries the plain reading first and the template reading second; result is written only on
// success.
bool CTIFFPageSet::recognizeBox(const CRect& box, std::string& result) {
    if (!m_hOcrModule && !loadOcrLibrary())
        return false;
    char buffer[256] = {};
    int status = 0;
    reinterpret_cast<GlyphReadTryFn>(m_ocr[kOcrTry])(m_strLoadedPath.c_str(), box.left, box.top,
                                                     box.right, box.bottom, 0, buffer, 1, &status);
    // These three codes end the reading; other failures go on to the second attempt.
    if (status == 1 || status == 2 || status == 8)
        return false;
    buffer[255] = '\0';
    const std::string text = buffer;
    // A text with a question mark, such as 12?4, goes on to the second attempt even with status 0.
    if (status == 0 && text.find('?') == std::string::npos) {
        result = text;
        return true;
    }
    if (!(m_useTrainA ? m_useTrainA() : useTrainA()))
        return false;
    std::memset(buffer, 0, sizeof buffer);
    const std::string templatePath = CFaxAppUtils::getLocalBinDir() + "origin.character";
    reinterpret_cast<GlyphReadRegAFn>(m_ocr[kOcrRegA])(m_strLoadedPath.c_str(), box.left, box.top,
                                                       box.right, box.bottom, m_nCurrent,
                                                       templatePath.c_str(), buffer, 1, &status);
    buffer[255] = '\0';
    if (status != 0)
        return false;
    result = buffer;
    return true;
}
