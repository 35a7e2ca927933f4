#pragma once
// Builds EMF pages and EMF spool files record by record, from the published record layouts,
// for the conversion tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace emfspool {

// Little-endian byte writer.
class Bytes {
public:
    Bytes& u16(uint32_t v) {
        data_.push_back(static_cast<char>(v & 0xff));
        data_.push_back(static_cast<char>((v >> 8) & 0xff));
        return *this;
    }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& raw(const std::string& s) {
        data_ += s;
        return *this;
    }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
    size_t size() const { return data_.size(); }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

// Stock objects for SelectObject.
constexpr uint32_t kBlackBrush = 0x80000004;
constexpr uint32_t kNullPen = 0x80000008;

// One EMF page: a frame of `widthMm` x `heightMm` (hundredths of a millimetre) on a reference
// device of `dpi` dots per inch; drawing is in device pixels.
class EmfPage {
public:
    EmfPage(int widthHmm, int heightHmm, int dpi) : w_(widthHmm), h_(heightHmm), dpi_(dpi) {}

    // A filled black rectangle, device pixels, right and bottom exclusive.
    EmfPage& fillRect(int left, int top, int right, int bottom) {
        Bytes r;
        r.u32(43).u32(24).i32(left).i32(top).i32(right).i32(bottom);  // EMR_RECTANGLE
        body_.push_back(r.str());
        return *this;
    }

    // Any record, as given.
    EmfPage& record(const std::string& bytes) {
        body_.push_back(bytes);
        return *this;
    }

    // A line of text in a font `height` pixels high, its top-left corner at (x, y).
    EmfPage& text(int x, int y, const std::u16string& line, int height) {
        if (!fontMade_) {
            Bytes font;
            font.u32(82).u32(104).u32(1);  // EMR_EXTCREATEFONTINDIRECTW, handle 1
            font.i32(-height).i32(0).i32(0).i32(0).i32(400);  // height, width, angles, weight
            font.u32(0).u32(0);                               // italic .. quality, pitch
            const std::u16string face = u"DejaVu Sans";
            for (size_t i = 0; i < 32; ++i)
                font.u16(i < face.size() ? face[i] : 0);
            body_.push_back(font.str());
            Bytes sel;
            sel.u32(37).u32(12).u32(1);
            body_.push_back(sel.str());
            fontMade_ = true;
        }
        const auto chars = static_cast<uint32_t>(line.size());
        const uint32_t stringAt = 76, dxAt = stringAt + ((chars * 2 + 3) & ~3u);
        Bytes t;
        t.u32(84).u32(dxAt + chars * 4);  // EMR_EXTTEXTOUTW
        t.i32(x).i32(y).i32(x + height * static_cast<int>(chars)).i32(y + height);  // bounds
        t.u32(1).u32(0).u32(0);                           // graphics mode, no scaling
        t.i32(x).i32(y).u32(chars).u32(stringAt).u32(0);  // reference, chars, string, options
        t.i32(0).i32(0).i32(-1).i32(-1).u32(dxAt);        // no clip rectangle, advances
        for (char16_t c : line)
            t.u16(c);
        while (t.size() < dxAt)
            t.u16(0);
        for (size_t i = 0; i < chars; ++i)
            t.u32(static_cast<uint32_t>(height * 6 / 10));
        body_.push_back(t.str());
        return *this;
    }

    std::string bytes() const {
        const int devW = static_cast<int>(static_cast<long long>(w_) * dpi_ / 2540);
        const int devH = static_cast<int>(static_cast<long long>(h_) * dpi_ / 2540);
        std::vector<std::string> recs;
        Bytes sel;
        sel.u32(37).u32(12).u32(kBlackBrush);  // EMR_SELECTOBJECT
        recs.push_back(sel.str());
        Bytes pen;
        pen.u32(37).u32(12).u32(kNullPen);
        recs.push_back(pen.str());
        recs.insert(recs.end(), body_.begin(), body_.end());
        Bytes eof;
        eof.u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF
        recs.push_back(eof.str());

        Bytes h;
        h.u32(1).u32(108);                            // EMR_HEADER, with both extensions
        h.i32(0).i32(0).i32(devW - 1).i32(devH - 1);  // bounds
        h.i32(0).i32(0).i32(w_).i32(h_);              // frame, .01 mm
        h.u32(0x464D4520).u32(0x10000);               // " EMF", version
        const size_t bytesAt = h.size();
        h.u32(0).u32(static_cast<uint32_t>(recs.size() + 1));  // bytes, records
        h.u16(2).u16(0).u32(0).u32(0).u32(0);                  // handles, reserved, no text
        h.i32(devW).i32(devH);                                 // device pixels
        h.i32(w_ / 100).i32(h_ / 100);                         // device millimetres
        h.u32(0).u32(0).u32(0);                                // no pixel format, no OpenGL
        h.i32(w_ * 10).i32(h_ * 10);                           // device micrometres
        for (const auto& r : recs)
            h.raw(r);
        h.patch32(bytesAt, static_cast<uint32_t>(h.size()));
        return h.str();
    }

private:
    int w_, h_, dpi_;
    bool fontMade_ = false;
    std::vector<std::string> body_;
};

// An EMF spool file: the header record (with a document name), then per page the page's
// metafile record and its offset record. `gaps[i]` (when given) puts a filler record of that many
// bytes (a multiple of 4, at least 8) before page i.
inline std::string spoolFile(const std::vector<std::string>& pages,
                             const std::vector<size_t>& gaps = {}) {
    Bytes f;
    const std::u16string name = u"print job";
    const uint32_t headerSize = 16 + static_cast<uint32_t>((name.size() + 1) * 2);
    const uint32_t padded = (headerSize + 3) & ~3u;
    f.u32(0x00010000).u32(padded).u32(16).u32(0);
    for (char16_t c : name)
        f.u16(c);
    f.u16(0);
    while (f.size() < padded)
        f.u16(0);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i < gaps.size() && gaps[i] >= 8) {
            f.u32(3).u32(static_cast<uint32_t>(gaps[i] - 8));  // EMRI_DEVMODE, zero filled
            f.raw(std::string(gaps[i] - 8, '\0'));
        }
        const size_t at = f.size();
        f.u32(12).u32(static_cast<uint32_t>(pages[i].size())).raw(pages[i]);  // EMRI_METAFILE_DATA
        f.u32(13).u32(8).u32(static_cast<uint32_t>(f.size() - at)).u32(0);    // EMRI_METAFILE_EXT
    }
    return f.str();
}

// Offset of page i's EMF in a file made by spoolFile without gaps.
inline size_t pageOffset(const std::vector<std::string>& pages, size_t i) {
    size_t at = 36;  // header record with the document name
    for (size_t k = 0; k < i; ++k)
        at += 8 + pages[k].size() + 16;
    return at + 8;
}

}  // namespace emfspool
