/*
 * Loads image files into CxImage pages and saves pages back, choosing the way by format: TIFF
 * through CFaxTiff, GIF through CFaxImage and Leptonica, the rest through Qt. A GIF's transparent
 * colour travels separately: load takes it from the first bytes of the file, and save patches it
 * into the encoded bytes. GIF and the Qt formats are encoded in memory first, so an encoding error
 * returns before the target is opened. A failed load leaves the page list empty and error filled.
 */
#include "desk/viewer/pages/pagefile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// An unknown resolution, zero or less, counts as 96 dpi. 8031 dots a metre give 203.99 and so 204.
int toDpi(int dotsPerMetre) {
    return dotsPerMetre > 0 ? static_cast<int>(std::lround(dotsPerMetre * 0.0254)) : 96;
}

// 204 dpi become 8031 dots a metre, which toDpi turns back into 204.
int toDotsPerMetre(int dpi) {
    return static_cast<int>(std::lround(dpi / 0.0254));
}

bool commit(fax::platform::PendingFile& file, const std::string& path, std::string& error) {
    const fax::platform::SaveResult saved = file.commit();
    if (!saved)
        error = saved.message(path);
    return static_cast<bool>(saved);
}

// Commits only after both the opening and the write have succeeded; otherwise error gets the
// pending file's own message.
bool writeBytes(const std::string& path, const char* data, size_t size, std::string& error) {
    fax::platform::PendingFile file(path);
    if (!file.result() || !file.write(std::string_view(data, size))) {
        error = file.result().message(path);
        return false;
    }
    return commit(file, path, error);
}

// The GIF's colour table before its first image and the place of that image's graphic control
// extension (or of the image itself when it has none); false when the bytes are not a GIF this
// walk understands.
struct GifHead {
    std::vector<QRgb> colours;
    size_t control = 0;  // the extension's introducer, or the image descriptor
    bool hasControl = false;
};

bool readGifHead(const std::string& gif, GifHead& head) {
    // The 13 bytes are the six of the signature and the seven of the logical screen descriptor;
    // both GIF87a and GIF89a pass.
    if (gif.size() < 13 || gif.compare(0, 4, "GIF8") != 0)
        return false;
    auto byte = [&gif](size_t at) { return static_cast<unsigned char>(gif[at]); };
    size_t at = 13;
    if (byte(10) & 0x80) {
        // The low three bits hold the exponent less one: 1 means 4 colours, 7 means 256, at three
        // bytes each.
        const size_t count = size_t{1} << ((byte(10) & 7) + 1);
        if (gif.size() < at + 3 * count)
            return false;
        for (size_t i = 0; i < count; ++i, at += 3)
            head.colours.push_back(qRgb(byte(at), byte(at + 1), byte(at + 2)));
    }
    while (at + 1 < gif.size()) {
        if (byte(at) == 0x2c) {
            head.control = at;
            // A local colour table is the first image's own.
            if (at + 9 < gif.size() && (byte(at + 9) & 0x80)) {
                // The image descriptor takes ten bytes with its flags in the last, so the table
                // starts at + 10.
                const size_t count = size_t{1} << ((byte(at + 9) & 7) + 1);
                head.colours.clear();
                for (size_t i = 0, c = at + 10; i < count && c + 2 < gif.size(); ++i, c += 3)
                    head.colours.push_back(qRgb(byte(c), byte(c + 1), byte(c + 2)));
            }
            return true;
        }
        if (byte(at) != 0x21)
            return false;
        // The extension is eight bytes: 21 f9 04, flags, two of delay, the transparent index and
        // 00. Checking at + 7 lets the callers use + 3 and + 6 without a check of their own.
        if (byte(at + 1) == 0xf9 && at + 7 < gif.size() && byte(at + 2) == 4) {
            head.control = at;
            head.hasControl = true;
            return true;
        }
        // After introducer and label come sub-blocks, each a length byte and that many bytes; a
        // length of 11 moves on by 12. The zero length that ends them is stepped over last.
        at += 2;
        while (at < gif.size() && byte(at) != 0)
            at += byte(at) + 1u;
        ++at;
    }
    return false;
}

// The transparent colour a GIF's first image names; false when it names none.
bool gifTransparentColour(const std::string& gif, QRgb& colour) {
    GifHead head;
    if (!readGifHead(gif, head) || !head.hasControl)
        return false;
    const auto packed = static_cast<unsigned char>(gif[head.control + 3]);
    const auto index = static_cast<unsigned char>(gif[head.control + 6]);
    // Bit 0 of the flags says whether the index means anything; an index past the table names no
    // colour.
    if (!(packed & 1) || index >= head.colours.size())
        return false;
    colour = head.colours[index];
    return true;
}

// Makes the entry of that colour in the GIF's colour table its transparent one; the bytes stay
// as they are when the table has no such colour.
void setGifTransparentColour(std::string& gif, QRgb colour) {
    GifHead head;
    if (!readGifHead(gif, head))
        return;
    // The table's entries are opaque, so the wanted colour is made opaque before comparing. Of
    // equal entries the first one becomes transparent.
    const auto found = std::find(head.colours.begin(), head.colours.end(), colour | 0xff000000u);
    if (found == head.colours.end())
        return;
    const char index = static_cast<char>(found - head.colours.begin());
    if (head.hasControl) {
        // Sets bit 0 alone, which keeps the disposal method held in the same byte.
        gif[head.control + 3] = static_cast<char>(gif[head.control + 3] | 1);
        gif[head.control + 6] = index;
    } else {
        // The length 6 is needed because the literal holds zero bytes. The new eight-byte block
        // goes right before the image it applies to.
        gif.insert(head.control, std::string("\x21\xf9\x04\x01\x00\x00", 6) + index + '\0');
    }
    // Graphic control extensions belong to GIF89a, so a GIF87a signature has to change; the length
    // stays the same.
    gif.replace(0, 6, "GIF89a");
}

// The first bytes of a file, as much as a GIF's head needs.
std::string fileHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(64 * 1024, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool loadWithQt(const std::string& path, int format, std::vector<std::unique_ptr<CxImage>>& pages,
                std::string& error) {
    const QByteArray name = qtFormatName(format);
    if (name.isEmpty() || !QImageReader::supportedImageFormats().contains(name)) {
        error = path + ": no reader for this kind of image";
        return false;
    }
    QImageReader reader(QString::fromStdString(path), name);
    // With detection off, the file is read as the format asked for, whatever its content.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    do {
        QImage image;
        if (!reader.read(&image)) {
            // A later image that fails just ends the list: the pages read so far count as a
            // success.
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
            // Gives up each source page once it is converted, so that the whole document is not
            // held twice.
            read[i] = CFaxImage();
        }
    } else if (format == CXIMAGE_FORMAT_GIF) {
        CFaxImage image;
        loaded = image.load(path, error);
        if (loaded)
            pages.push_back(std::make_unique<CxImage>(CxImage::fromFaxImage(image, format)));
        // The transparent colour comes along, as the palette entry of that colour.
        QRgb colour = 0;
        if (loaded && gifTransparentColour(fileHead(path), colour)) {
            CxImage& page = *pages.front();
            int index = -1;
            for (int i = 0; page.IsIndexed() && i < page.image().colorCount() && index < 0; ++i)
                if ((page.GetPaletteColor(i) | 0xff000000u) == colour)
                    index = i;
            // Without a palette, index 0 only marks that there is a transparent colour: save looks
            // for an index of 0 or more and then takes GetTransColor. On a palette page lacking
            // the colour the index is -1.
            page.SetTransIndex(page.IsIndexed() ? index : 0);
            page.SetTransColor(colour);
        }
    } else {
        loaded = loadWithQt(path, format, pages, error);
    }
    // One invalid page fails the whole load, and the caller gets an empty list instead of a part
    // of the document.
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
        std::string gif(reinterpret_cast<const char*>(data), size);
        // The buffer is Leptonica's allocation and goes back to it; the string has its own copy by
        // now.
        lept_free(data);
        const CxImage* first = pages.front();
        // The transparent entry is looked up by colour, since the encoded palette need not keep
        // the page's order.
        if (first->GetTransIndex() >= 0)
            setGifTransparentColour(gif, first->IsIndexed()
                                             ? first->GetPaletteColor(first->GetTransIndex())
                                             : first->GetTransColor());
        return writeBytes(path, gif.data(), gif.size(), error);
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
