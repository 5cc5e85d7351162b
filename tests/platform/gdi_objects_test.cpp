// Handles, DCs, colour tables, fills and shapes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi.h"
#include "tests/platform/test_dib.h"

namespace {

using namespace plat;
using testdib::TestDib;

// Only size and depth are set; the other fields stay zero, biSize and biCompression included. The
// tests therefore count on the calls accepting a header with a zero biSize. A positive height
// means bottom-up rows.
BITMAPINFO Info(int width, int height, int bpp) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    return info;
}

// Moves one bitmap between two DCs to pin down who may hold it and when it can be deleted. The
// steps depend on each other: each selection or deletion changes what the next call may do.
TEST(Handles, DisplacedBitmapRuleAndCleanTable) {
    // Taken before anything is created, so the last check measures only this test's own handles
    // and not those that earlier tests or stock objects hold.
    const std::size_t baseline = LiveHandleCount();
    const HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
    const BITMAPINFO info = Info(4, 4, 24);
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(a, &info, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_TRUE(a && b && dib && bits);

    const HGDIOBJ displaced = SelectObject(a, dib);
    // A new memory DC already holds a default bitmap, so even the first selection hands back a
    // real handle.
    EXPECT_NE(displaced, 0u);
    EXPECT_EQ(SelectObject(b, dib), 0u) << "a bitmap lives in one DC at a time";
    EXPECT_EQ(DeleteObject(dib), FALSE) << "a selected bitmap cannot be deleted";
    // Putting the default bitmap back is what frees the DIB from a. Without this step b would be
    // refused again.
    EXPECT_EQ(SelectObject(a, displaced), dib);
    EXPECT_EQ(SelectObject(b, dib), displaced) << "the default bitmap is the same for every DC";
    // The DIB is still selected in b here. If DeleteDC kept that link, the DeleteObject below
    // would be refused and the handle count would end above the baseline.
    EXPECT_EQ(DeleteDC(b), TRUE) << "deleting the DC deselects its bitmap";
    EXPECT_EQ(DeleteObject(dib), TRUE);
    EXPECT_EQ(DeleteDC(a), TRUE);
    EXPECT_EQ(LiveHandleCount(), baseline);
}

// Runs calls that each have one bad argument, either a destroyed handle, a handle of the wrong
// kind or an unknown raster code, and expects zero from each. The destroyed handles are kept by
// value, so their old numbers must stay refused.
TEST(Handles, StaleAndWrongHandlesFail) {
    const HDC dc = CreateCompatibleDC(0);
    const HBRUSH brush = CreateSolidBrush(0x0000FF);
    const BITMAPINFO info = Info(2, 2, 8);
    const HBITMAP dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0);
    const HDC deadDc = CreateCompatibleDC(0);
    DeleteDC(deadDc);
    const HBRUSH deadBrush = CreateSolidBrush(0);
    DeleteObject(deadBrush);
    const HWND deadWindow = CreateWindowHandle();
    DestroyWindowHandle(deadWindow);
    RECT rc{0, 0, 1, 1};
    RGBQUAD colours[2]{};
    BITMAPINFO out{};
    // The functions return BOOL, int or a handle; each lambda yields a long so that one table and
    // one comparison with zero cover them. The lambdas capture by reference, so the handles and
    // structures above must outlive the table.
    const std::vector<std::pair<const char*, std::function<long()>>> calls = {
        {"DeleteDC twice", [&] { return DeleteDC(deadDc); }},
        {"DeleteObject twice", [&] { return DeleteObject(deadBrush); }},
        {"DeleteDC of a brush", [&] { return DeleteDC(brush); }},
        {"DeleteObject of a DC", [&] { return DeleteObject(dc); }},
        {"SelectObject into a dead DC", [&] { return static_cast<long>(SelectObject(deadDc, dib)); }},
        {"SelectObject of a dead brush", [&] { return static_cast<long>(SelectObject(dc, deadBrush)); }},
        {"SelectObject of a DC", [&] { return static_cast<long>(SelectObject(dc, dc)); }},
        {"BitBlt from a dead DC", [&] { return BitBlt(dc, 0, 0, 1, 1, deadDc, 0, 0, SRCCOPY); }},
        {"BitBlt into a brush", [&] { return BitBlt(brush, 0, 0, 1, 1, dc, 0, 0, SRCCOPY); }},
        {"StretchBlt into a dead DC", [&] { return StretchBlt(deadDc, 0, 0, 1, 1, dc, 0, 0, 1, 1, SRCCOPY); }},
        {"unknown raster operation", [&] { return BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, 0x00123456); }},
        {"FillRect with a dead brush", [&] { return static_cast<long>(FillRect(dc, &rc, deadBrush)); }},
        {"FillRect on a dead DC", [&] { return static_cast<long>(FillRect(deadDc, &rc, brush)); }},
        {"Rectangle on a dead DC", [&] { return Rectangle(deadDc, 0, 0, 2, 2); }},
        {"SetDIBColorTable on a dead DC", [&] { return static_cast<long>(SetDIBColorTable(deadDc, 0, 2, colours)); }},
        {"SetStretchBltMode on a dead DC", [&] { return static_cast<long>(SetStretchBltMode(deadDc, HALFTONE)); }},
        {"SetBrushOrgEx on a dead DC", [&] { return SetBrushOrgEx(deadDc, 0, 0, nullptr); }},
        {"GetDIBits of a brush", [&] { return static_cast<long>(GetDIBits(dc, brush, 0, 0, nullptr, &out, DIB_RGB_COLORS)); }},
        {"CreateCompatibleDC of a dead DC", [&] { return static_cast<long>(CreateCompatibleDC(deadDc)); }},
        {"ReleaseDC of a memory DC", [&] { return static_cast<long>(ReleaseDC(0, dc)); }},
        {"GetDC of a dead window", [&] { return static_cast<long>(GetDC(deadWindow)); }},
        {"DestroyWindowHandle twice", [&] { return DestroyWindowHandle(deadWindow); }},
    };
    // EXPECT rather than ASSERT lets the remaining entries run after a failure and still reaches
    // the deletions below.
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), 0) << name;
    DeleteObject(dib);
    DeleteObject(brush);
    DeleteDC(dc);
}

TEST(Dib, RejectsBadHeaders) {
    struct Case {
        const char* name;
        BITMAPINFO info;
    };
    // Size and depth are acceptable here, so only the compression field can cause the refusal.
    BITMAPINFO compressed = Info(4, 4, 8);
    compressed.bmiHeader.biCompression = 1;
    // The huge case asks for 2^20 x 2^20 pixels of 4 bytes, which is 2^42 bytes. Computed in 32
    // bits that product wraps to 0, so the size has to be judged in a wider type.
    const Case cases[] = {
        {"4 bits", Info(4, 4, 4)},   {"zero width", Info(0, 4, 24)}, {"zero height", Info(4, 0, 24)},
        {"huge", Info(1 << 20, 1 << 20, 32)}, {"compressed", compressed},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that the null check proves the failing call wrote to the
        // pointer. A caller must not be left with an old address.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(0, &c.info, DIB_RGB_COLORS, &bits, 0, 0), 0u) << c.name;
        EXPECT_EQ(bits, nullptr) << c.name;
    }
}

// A row takes width times depth in bits, rounded up to a multiple of 32. 33 pixels of 1 bit give
// 64 bits, or 8 bytes; one 24-bit pixel gives 4 bytes; 480 of them give 1440 bytes with no
// padding.
TEST(Dib, BottomUpRowsPaddedToFourBytes) {
    struct Case {
        int bpp, width;
        std::ptrdiff_t stride;
    };
    for (const Case c : {Case{1, 33, 8}, Case{8, 5, 8}, Case{24, 1, 4}, Case{24, 480, 1440}, Case{32, 3, 12}}) {
        TestDib dib(c.width, 3, c.bpp, c.bpp == 1 ? std::vector<std::uint32_t>{0, 0xFFFFFF} : std::vector<std::uint32_t>{});
        // A zeroed header and a null bits pointer make GetDIBits a query: it describes the bitmap
        // in info and copies no rows.
        BITMAPINFO info{};
        ASSERT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), TRUE);
        EXPECT_EQ(info.bmiHeader.biWidth, c.width);
        EXPECT_EQ(info.bmiHeader.biHeight, 3);
        EXPECT_EQ(info.bmiHeader.biBitCount, c.bpp);
        // The stride is not reported directly; it shows in the image size, which is three strides
        // for three rows.
        EXPECT_EQ(static_cast<std::ptrdiff_t>(info.bmiHeader.biSizeImage), 3 * c.stride) << c.bpp << " bits";
    }
}

TEST(Dib, GetDIBitsConvertsRowsBottomUp) {
    TestDib dib(3, 2, 8, {0x000000, 0x112233, 0xFFFFFF});
    // The top-left pixel gets index 1 and the bottom-right one index 2. They lie in different rows
    // and columns, so a wrong row order would show.
    dib.Set(0, 0, 1), dib.Set(2, 1, 2);
    BITMAPINFO info = Info(3, 2, 24);
    // Three 24-bit pixels take 9 bytes, padded to 12. The 0xEE filler differs from black, so the
    // zero expected at rows[0] shows that the byte was really written.
    std::vector<std::uint8_t> rows(2 * 12, 0xEE);
    ASSERT_EQ(GetDIBits(dib.dc(), dib.bitmap(), 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
    // Memory row 0 is the bottom image row: pixel (2, 1) is white.
    EXPECT_EQ(rows[6], 0xFF);
    EXPECT_EQ(rows[0], 0x00);
    // The second memory row is the top image row, and its bytes run blue, green, red: 0x112233 is
    // stored as 33, 22, 11.
    EXPECT_EQ(rows[12 + 0], 0x33);
    EXPECT_EQ(rows[12 + 1], 0x22);
    EXPECT_EQ(rows[12 + 2], 0x11);
}

TEST(ColourTable, SetOnTheSelectedDibClampedToItsSize) {
    struct Case {
        int bpp;
        std::vector<std::uint32_t> table;
        UINT start, count, expected;
    };
    // The result is the number of entries set. Starting at 250 leaves 6 of the 20 asked for, a
    // table of four takes 4 of 256, and a start at 256 or a bitmap without a table gives 0.
    const Case cases[] = {
        {8, testdib::IndexRamp(), 0, 256, 256}, {8, testdib::IndexRamp(), 250, 20, 6},
        {8, {0, 1, 2, 3}, 0, 256, 4},          {1, {0, 0xFFFFFF}, 0, 256, 2},
        {24, {}, 0, 2, 0},                      {8, testdib::IndexRamp(), 256, 1, 0},
    };
    // As long as the largest count in the cases, so a call that read the full count would still
    // stay inside this array.
    std::vector<RGBQUAD> colours(256, RGBQUAD{1, 2, 3, 0});
    for (const Case& c : cases) {
        TestDib dib(2, 1, c.bpp, c.table);
        EXPECT_EQ(SetDIBColorTable(dib.dc(), c.start, c.count, colours.data()), c.expected) << c.bpp << " " << c.start;
    }
    // The new table takes effect for the next blit out of the DIB.
    TestDib frame(1, 1, 8, testdib::IndexRamp()), canvas(1, 1, 24);
    // The pixel keeps index 7 while the colour behind it changes, so the blit must look the colour
    // up at the time of the copy.
    frame.Set(0, 0, 7);
    // RGBQUAD is ordered blue, green, red, so the third value is the red one.
    const RGBQUAD red{0, 0, 0xFF, 0};
    ASSERT_EQ(SetDIBColorTable(frame.dc(), 7, 1, &red), 1u);
    RGBQUAD back{};
    ASSERT_EQ(GetDIBColorTable(frame.dc(), 7, 1, &back), 1u);
    EXPECT_EQ(back.rgbRed, 0xFF);
    BitBlt(canvas.dc(), 0, 0, 1, 1, frame.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.Get(0, 0), 0xFF0000u);
}

TEST(Fill, StockAndSolidBrushesOnEachFormat) {
    struct Case {
        int bpp;
        std::vector<std::uint32_t> table;
        HBRUSH brush;
        std::uint32_t expected;  // raw value
    };
    const HBRUSH blue = CreateSolidBrush(0x00FF0000);  // COLORREF: blue in the high byte
    // Direct-colour bitmaps read back as 0xRRGGBB, so the blue COLORREF 0x00FF0000 appears as
    // 0x0000FF. The 1-bit and 8-bit ones read back as indices: in the last case 0x0000FE at index
    // 1 is closest to blue.
    const Case cases[] = {
        {24, {}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 0xFFFFFF},
        {24, {}, blue, 0x0000FF},
        {32, {}, blue, 0x0000FF},
        {1, {0, 0xFFFFFF}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 1},
        {1, {0, 0xFFFFFF}, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 0},
        {8, {0x000000, 0x0000FE, 0xFFFFFF}, blue, 1},  // nearest entry of the table
    };
    for (const Case& c : cases) {
        TestDib dib(10, 4, c.bpp, c.table);
        // The starting value must differ from the expected one, or untouched pixels would pass for
        // painted ones. It is the other index for 1 bit and 2 elsewhere.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) dib.Set(x, y, c.bpp == 1 ? 1 - c.expected : 2);
        // Right and bottom are excluded, so columns 2 to 8 and rows 1 and 2 are painted. With 1
        // bit a pixel that span starts and ends inside a byte, and the neighbouring bits must
        // survive.
        const RECT rc{2, 1, 9, 3};
        ASSERT_EQ(FillRect(dib.dc(), &rc, c.brush), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x < 9 && y >= 1 && y < 3;
                // Comparing the match with inside checks two things at once: pixels within the
                // rectangle are painted, and those outside are not.
                ASSERT_EQ(dib.Get(x, y) == c.expected, inside) << c.bpp << " bits at " << x << "," << y;
            }
    }
    DeleteObject(blue);
}

TEST(Shapes, DottedRectangleOutlineWithHollowOrSolidInside) {
    for (const bool hollow : {true, false}) {
        TestDib dib(8, 6, 24);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) dib.Set(x, y, 0x777777);
        const HBRUSH fill = CreateSolidBrush(0x0000FF);
        // The previous brush is kept so that it can be selected again before fill is deleted,
        // which avoids deleting a brush that the DC still uses.
        const HGDIOBJ old = SelectObject(dib.dc(), hollow ? GetStockObject(NULL_BRUSH) : fill);
        ASSERT_TRUE(SetDCPen(dib.dc(), PS_DOT, 1, 0x000000));
        ASSERT_TRUE(Rectangle(dib.dc(), 1, 1, 7, 5));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Rectangle also excludes right and bottom, so the corners 1, 1, 7, 5 put the
                // outline on columns 1 and 6 and on rows 1 and 4.
                const bool edge = ((x == 1 || x == 6) && y >= 1 && y <= 4) || ((y == 1 || y == 4) && x >= 1 && x <= 6);
                const bool inside = x > 1 && x < 6 && y > 1 && y < 4;
                std::uint32_t expected = 0x777777;
                // Dots fall where x + y is even: (1, 1) is black and (2, 1) is a gap. Gaps keep
                // the grey background even when the inside is filled, since the brush covers only
                // what lies within the outline.
                if (edge && (x + y) % 2 == 0) expected = 0x000000;
                if (inside && !hollow) expected = 0xFF0000;
                ASSERT_EQ(dib.Get(x, y), expected) << (hollow ? "hollow " : "filled ") << x << "," << y;
            }
        SelectObject(dib.dc(), old);
        DeleteObject(fill);
    }
}

TEST(Shapes, HugeCoordinatesDrawOnlyWhatShows) {
    TestDib dib(5, 4, 24);
    // The width of this rectangle is 2^32 - 1, too large for a 32-bit signed int, so it has to be
    // clipped to the surface before its sides are subtracted.
    const RECT everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    ASSERT_EQ(FillRect(dib.dc(), &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
    EXPECT_EQ(dib.Pixels(), std::vector<std::uint32_t>(20, 0xFFFFFF));
    SelectObject(dib.dc(), GetStockObject(NULL_BRUSH));
    SetDCPen(dib.dc(), PS_DOT, 1, 0x000000);
    // Only the left side of this outline is on the surface.
    ASSERT_TRUE(Rectangle(dib.dc(), 1, -1001, 2000000000, 2000000000));
    // The term y + 1001 is the distance from the top edge. Rows 1 and 3 give 1002 and 1004 and are
    // black; rows 0 and 2 stay white.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dib.Get(x, y), x == 1 && (y + 1001) % 2 == 0 ? 0u : 0xFFFFFFu) << x << "," << y;
    // No pixels are compared here. The call only has to return success although both the pen width
    // and the distance between the corners are extreme.
    SetDCPen(dib.dc(), PS_SOLID, INT32_MAX, 0x000000);
    EXPECT_TRUE(Rectangle(dib.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}

// Colours are COLORREFs, so 0x00C8D0D4 is red D4, green D0, blue C8. An index outside the table
// gives 0, which a caller cannot tell from black.
TEST(SysColor, ClassicDefaults) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x00C8D0D4u);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWFRAME), 0x00000000u);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x00FFFFFFu);
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(1000), 0u);
    RECT rc;
    EXPECT_TRUE(SetRect(&rc, 1, 2, 3, 4));
    EXPECT_EQ(rc.right, 3);
    EXPECT_FALSE(SetRect(nullptr, 1, 2, 3, 4));
}

TEST(Screen, GetDCDrawsIntoTheRegisteredBufferAndWorksWithout) {
    // With no buffer registered, GetDC(0) must still give a usable handle. This part relies on
    // earlier tests leaving no buffer behind.
    const HDC headless = GetDC(0);
    ASSERT_NE(headless, 0u);
    const HDC compatible = CreateCompatibleDC(headless);
    EXPECT_NE(compatible, 0u);
    DeleteDC(compatible);
    EXPECT_EQ(ReleaseDC(0, headless), 1);

    std::vector<std::uint32_t> pixels(5 * 2, 0);  // 4 x 2 pixels, rows 5 pixels apart
    SetScreenBuffer(pixels.data(), 4, 2, 20);
    const HDC screen = GetDC(0);
    const HBRUSH brush = CreateSolidBrush(0x0000FF);
    // Covers columns 1 and 2 of row 1. The checks below also look at the pixel just right of it
    // and the one above it, which must stay zero.
    const RECT rc{1, 1, 3, 2};
    FillRect(screen, &rc, brush);
    // The top byte is masked off because only the colour is under test.
    EXPECT_EQ(pixels[5 + 1] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[5 + 2] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[5 + 3], 0u);
    EXPECT_EQ(pixels[1], 0u);
    ReleaseDC(0, screen);
    DeleteObject(brush);
    // Unregisters the buffer before the vector is freed; otherwise a later GetDC(0) would draw
    // through a dangling pointer.
    SetScreenBuffer(nullptr, 0, 0, 0);
}

TEST(BufferDc, OriginAndClipConfineAChildSurface) {
    std::vector<std::uint32_t> pixels(8 * 4, 0);
    const HDC dc = CreateBufferDC(pixels.data(), 8, 4, 32);
    ASSERT_NE(dc, 0u);
    // The clip is in device pixels and is not moved by the origin: it lets through columns 2 to 5
    // and rows 1 and 2.
    const RECT clip{2, 1, 6, 3};
    ASSERT_TRUE(SetDCOriginAndClip(dc, 2, 1, &clip));
    // Reaches past the clip on each side even after the origin shift, so the clip alone decides
    // what turns white.
    const RECT all{-10, -10, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TestDib src(1, 1, 24);
    src.Set(0, 0, 0x123456);
    BitBlt(dc, 0, 0, 1, 1, src.dc(), 0, 0, SRCCOPY);  // logical (0, 0) is device (2, 1)
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            const std::uint32_t expected = x == 2 && y == 1 ? 0x123456 : inside ? 0xFFFFFF : 0;
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 8 + x)] & 0xFFFFFF, expected) << x << "," << y;
        }
    EXPECT_EQ(SelectObject(dc, src.bitmap()), 0u) << "buffer DCs take no bitmaps";
    DeleteDC(dc);
}

// Each setter returns or stores the value it replaces, which is how the test reads the starting
// state: BLACKONWHITE and an origin of zero. The unknown mode 99 is answered with 0.
TEST(Modes, StretchModeAndBrushOriginAreRemembered) {
    const HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_EQ(SetStretchBltMode(dc, 99), 0);
    POINT old{-1, -1};
    EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &old));
    EXPECT_EQ(old.x, 0);
    EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &old));
    EXPECT_EQ(old.x, 3);
    EXPECT_EQ(old.y, 4);
    DeleteDC(dc);
}

}  // namespace
