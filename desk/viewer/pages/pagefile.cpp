#include "desk/viewer/pages/pagefile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdlib>

#include "desk/viewer/pages/cximage.h"
#include "platform/faxraster/faximage.h"
#include "platform/faxraster/faxtiff.h"
#include "platform/safefile.h"

namespace {

// Qt's name of the reader for a format code; empty when Qt has none for it.
QByteArray qtFormatName(int format) {
    switch (format) {
        case CXIMAGE_FORMAT_BMP:
            return "bmp";
        case CXIMAGE_FORMAT_JPG:
            return "jpeg";
        case CXIMAGE_FORMAT_PNG:
            return "png";
        case CXIMAGE_FORMAT_ICO:
            return "ico";
        case CXIMAGE_FORMAT_TGA:
            return "tga";
        case CXIMAGE_FORMAT_WBMP:
            return "wbmp";
        case CXIMAGE_FORMAT_PNM:
            return "ppm";
        case CXIMAGE_FORMAT_MNG:
            return "mng";
        default:
            return {};
    }
}

int toDpi(int dotsPerMetre) {
    return dotsPerMetre > 0 ? static_cast<int>(std::lround(dotsPerMetre * 0.0254)) : 96;
}

int toDotsPerMetre(int dpi) {
    return static_cast<int>(std::lround(dpi / 0.0254));
}

bool commit(fax::platform::PendingFile& file, const std::string& path, std::string& error) {
    const fax::platform::SaveResult saved = file.commit();
    if (!saved)
        error = saved.message(path);
    return static_cast<bool>(saved);
}

bool writeBytes(const std::string& path, const char* data, size_t size, std::string& error) {
    fax::platform::PendingFile file(path);
    if (!file.result() || !file.write(std::string_view(data, size))) {
        error = file.result().message(path);
        return false;
    }
    return commit(file, path, error);
}

bool loadWithQt(const std::string& path, int format, std::vector<std::unique_ptr<CxImage>>& pages,
                std::string& error) {
    const QByteArray name = qtFormatName(format);
    if (name.isEmpty() || !QImageReader::supportedImageFormats().contains(name)) {
        error = path + ": no reader for this kind of image";
        return false;
    }
    QImageReader reader(QString::fromStdString(path), name);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    do {
        QImage image;
        if (!reader.read(&image)) {
            if (pages.empty()) {
                error = path + ": " + reader.errorString().toStdString();
                return false;
            }
            break;
        }
        pages.push_back(std::make_unique<CxImage>(image, toDpi(image.dotsPerMeterX()),
                                                  toDpi(image.dotsPerMeterY()), format));
    } while (reader.jumpToNextImage());
    return true;
}

}  // namespace

bool CPageFile::load(const std::string& path, int format,
                     std::vector<std::unique_ptr<CxImage>>& pages, std::string& error) {
    pages.clear();
    bool loaded = false;
    if (format == CXIMAGE_FORMAT_TIF) {
        std::vector<CFaxImage> read;
        loaded = CFaxTiff::readPages(path, read, error);
        if (loaded && read.empty()) {
            error = path + ": no page";
            loaded = false;
        }
        for (size_t i = 0; loaded && i < read.size(); ++i) {
            pages.push_back(std::make_unique<CxImage>(CxImage::fromFaxImage(read[i], format)));
            read[i] = CFaxImage();
        }
    } else if (format == CXIMAGE_FORMAT_GIF) {
        CFaxImage image;
        loaded = image.load(path, error);
        if (loaded)
            pages.push_back(std::make_unique<CxImage>(CxImage::fromFaxImage(image, format)));
    } else {
        loaded = loadWithQt(path, format, pages, error);
    }
    for (size_t i = 0; loaded && i < pages.size(); ++i)
        loaded = pages[i]->IsValid();
    if (!loaded) {
        if (error.empty())
            error = path + ": the image could not be read";
        pages.clear();
    }
    return loaded;
}

bool CPageFile::save(const std::string& path, int format, const std::vector<const CxImage*>& pages,
                     std::string& error) {
    if (pages.empty()) {
        error = path + ": no page to save";
        return false;
    }
    if (format == CXIMAGE_FORMAT_TIF) {
        // One page converted at a time: the pages are not held twice.
        return CFaxTiff::writePages(
            path, static_cast<int>(pages.size()),
            [&pages](int i) { return pages[static_cast<size_t>(i)]->toFaxImage(); }, error);
    }
    if (format == CXIMAGE_FORMAT_GIF) {
        CFaxImage page = pages.front()->toFaxImage(true);
        Pix* pix = page.pix();
        l_uint8* data = nullptr;
        size_t size = 0;
        if (!pix || pixWriteMem(&data, &size, pix, IFF_GIF) != 0 || !data) {
            error = path + ": the image could not be encoded as GIF";
            return false;
        }
        const bool written = writeBytes(path, reinterpret_cast<const char*>(data), size, error);
        lept_free(data);
        return written;
    }
    const QByteArray name = qtFormatName(format);
    if (pages.size() > 1 || name.isEmpty() ||
        !QImageWriter::supportedImageFormats().contains(name)) {
        error = path + ": this kind of image cannot hold these pages";
        return false;
    }
    QImage image = pages.front()->toQImage();
    image.setDotsPerMeterX(toDotsPerMetre(pages.front()->GetXDPI()));
    image.setDotsPerMeterY(toDotsPerMetre(pages.front()->GetYDPI()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (!writer.write(image)) {
        error = path + ": " + writer.errorString().toStdString();
        return false;
    }
    return writeBytes(path, buffer.data().constData(), static_cast<size_t>(buffer.data().size()),
                      error);
}
