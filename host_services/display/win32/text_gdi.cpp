// Label text through GDI: the stored face, size, weight, style and character set go to
// CreateFontW; the text is drawn white on black into a DIB and its grey level is the
// coverage the caller blends in the label's colour. GDI's table of the installed fonts is
// the session's, filled when the user logs on, so a process's first font costs no scan of
// them: the renderer opens GDI's faces at once, on the UI thread, with no worker.
#include <memory>

#include "host_services/display/text.h"
#include "host_services/values/text.h"

#include <windows.h>

namespace hs {
namespace {

// A negative height asks for the em square, as the point size means.
HFONT CreateFontFor(const FontSpec& font) {
    return CreateFontW(-FontPixelSize(font), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic ? TRUE : FALSE,
                       font.underline ? TRUE : FALSE, FALSE, static_cast<DWORD>(font.charset & 0xFF),
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                       WideFromUtf8(font.name).c_str());
}

// A memory DC with a top-down 32-bit DIB selected, released in reverse order.
class InkCanvas {
public:
    // The DC must outlive the canvas, since the destructor selects the old bitmap back into it. If
    // the DIB cannot be made, Pixels() returns null and the destructor does nothing.
    InkCanvas(HDC dc, int width, int height) : dc_(dc) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // Negative makes row 0 the top row. With 4 bytes a pixel the rows need no padding, so
        // pixel i of the DIB is coverage i of the result.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (bitmap_) previous_ = SelectObject(dc, bitmap_);
    }
    ~InkCanvas() {
        if (!bitmap_) return;
        // GDI does not delete a bitmap properly while it is selected, so the old one goes back
        // first.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
    }
    InkCanvas(const InkCanvas&) = delete;
    InkCanvas& operator=(const InkCanvas&) = delete;
    const std::uint32_t* Pixels() const { return bitmap_ ? static_cast<const std::uint32_t*>(bits_) : nullptr; }

private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
};

struct MemoryDc {
    HDC dc = CreateCompatibleDC(nullptr);
    ~MemoryDc() {
        if (dc) DeleteDC(dc);
    }
};

// The text drawn white on black; its grey level is the coverage.
TextBitmap RenderWith(HFONT font, const std::string& utf8) {
    TextBitmap bitmap;
    MemoryDc memory;
    if (!font || !memory.dc || utf8.empty()) return bitmap;
    const std::wstring text = WideFromUtf8(utf8);
    HGDIOBJ previousFont = SelectObject(memory.dc, font);
    SIZE extent{};
    TEXTMETRICW metrics{};
    GetTextExtentPoint32W(memory.dc, text.c_str(), static_cast<int>(text.size()), &extent);
    GetTextMetricsW(memory.dc, &metrics);
    // An italic's last letter leans past the advance width.
    const int width = static_cast<int>(extent.cx + (metrics.tmItalic ? metrics.tmAveCharWidth / 2 : 0) + metrics.tmOverhang);
    const int height = static_cast<int>(metrics.tmHeight);
    if (width > 0 && height > 0) {
        InkCanvas canvas(memory.dc, width, height);
        if (const std::uint32_t* pixels = canvas.Pixels()) {
            SetBkMode(memory.dc, TRANSPARENT);
            SetTextColor(memory.dc, RGB(255, 255, 255));
            SetTextAlign(memory.dc, TA_LEFT | TA_TOP);
            TextOutW(memory.dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
            GdiFlush();
            bitmap.width = width;
            bitmap.height = height;
            bitmap.coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            // Grey-scale antialiasing: the three channels agree; green is the eye's weight anyway.
            for (std::size_t i = 0; i < bitmap.coverage.size(); ++i)
                bitmap.coverage[i] = static_cast<std::uint8_t>((pixels[i] >> 8) & 0xFF);
        }
    }
    SelectObject(memory.dc, previousFont);
    return bitmap;
}

class GdiFace final : public FontFace {
public:
    explicit GdiFace(HFONT font) : font_(font) {}
    ~GdiFace() override { DeleteObject(font_); }
    GdiFace(const GdiFace&) = delete;
    GdiFace& operator=(const GdiFace&) = delete;
    TextBitmap Render(const std::string& utf8) override { return RenderWith(font_, utf8); }

private:
    HFONT font_;
};

class GdiFonts final : public FontSource {
public:
    std::unique_ptr<FontFace> Open(const FontSpec& font) override {
        HFONT handle = CreateFontFor(font);
        return handle ? std::make_unique<GdiFace>(handle) : nullptr;
    }
    bool OpensAtOnce() const override { return true; }
};

}  // namespace

std::shared_ptr<FontSource> SystemFonts() { return std::make_shared<GdiFonts>(); }

// GDI substitutes another font when the named one is missing, so the font is selected and the DC
// asked what it really got. Without a DC or font the result keeps its defaults.
TextRenderer::Match TextRenderer::MatchFont(const FontSpec& font) {
    Match found;
    MemoryDc memory;
    HFONT handle = CreateFontFor(font);
    if (!memory.dc || !handle) {
        if (handle) DeleteObject(handle);
        return found;
    }
    HGDIOBJ previous = SelectObject(memory.dc, handle);
    wchar_t face[LF_FACESIZE] = {};
    TEXTMETRICW metrics{};
    // On this path `file` receives a face name, not a file path.
    if (GetTextFaceW(memory.dc, LF_FACESIZE, face) > 0) found.file = Utf8FromWide(face);
    if (GetTextMetricsW(memory.dc, &metrics)) {
        found.bold = metrics.tmWeight >= FW_BOLD;
        found.italic = metrics.tmItalic != 0;
    }
    SelectObject(memory.dc, previous);
    DeleteObject(handle);
    return found;
}

}  // namespace hs
