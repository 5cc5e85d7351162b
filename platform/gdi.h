// Our own stand-in for the Windows GDI/USER calls the control's algorithms are written
// against. Names and argument orders follow the Windows calls so the control reads like
// its algorithms; semantics are the ones the control relies on (see README of the layer).
//
// Handles are small integers from one handle table. Any call given a stale or wrong
// handle fails (returns 0 / FALSE) and never crashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using UINT_PTR = std::uintptr_t;

// One handle namespace for every GDI object, DC and window; 0 is "none".
using HANDLE = std::uint32_t;
using HGDIOBJ = HANDLE;
using HBITMAP = HANDLE;
using HBRUSH = HANDLE;
using HDC = HANDLE;
using HWND = HANDLE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct POINT {
    LONG x = 0, y = 0;
};

struct RGBQUAD {  // memory layout of a DIB colour entry: value 0x00RRGGBB as a 32-bit int
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;  // > 0: bottom-up (the only orientation the control uses)
    WORD biPlanes = 1;
    WORD biBitCount = 0;  // 1, 8, 24 or 32
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;

// Pen styles for the DC's pen (set through SetDCPen).
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;

// System colour indices for GetSysColor.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_BTNFACE = 15;

// ---- device contexts and bitmaps ----
HDC GetDC(HWND hwnd);  // 0 = the screen (a 32-bit surface registered by the display)
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);  // a memory DC holding a 1x1 monochrome default bitmap
BOOL DeleteDC(HDC hdc);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // returns the displaced bitmap/brush, 0 on failure
BOOL DeleteObject(HGDIOBJ obj);              // fails for a bitmap still selected into a DC
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
// With bits == nullptr fills info->bmiHeader (and colour table) of the bitmap; else copies
// `lines` rows from `start` (bottom-up) converted to info's format. Returns rows / TRUE, 0 on error.
int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);

// ---- blits ----
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, int cxSrc,
                int cySrc, DWORD rop);
// Copies (stretching, nearest pixel) src's pixels but those of colour `transparent`
// (COLORREF; an indexed source's pixels go by their table's colour). Negative extents fail.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xs, int ys, int cxs, int cys,
                    UINT transparent);
// Lays src(xs, ys, cxs, cys) over dst(x, y, cx, cy) at the constant opacity
// SourceConstantAlpha (0 leaves dst, 255 copies src); each channel is rounded to the nearest.
// Only what the saver's fade needs: AC_SRC_OVER without per-pixel alpha, 24- and 32-bit
// surfaces, equal extents (no stretching), none negative; anything else fails.
struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00;
BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int xs, int ys, int cxs, int cys,
                BLENDFUNCTION blend);
int SetStretchBltMode(HDC hdc, int mode);  // returns the previous mode, 0 on failure
int GetStretchBltMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* oldPoint);  // oldPoint may be nullptr

// ---- brushes, fills, shapes ----
HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
// Outline with the DC's pen, inside filled with the selected brush (NULL_BRUSH: hollow).
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// The DC's pen: style PS_SOLID or PS_DOT, width in pixels, colour.
BOOL SetDCPen(HDC hdc, int style, int width, COLORREF color);
DWORD GetSysColor(int index);  // classic default scheme, as COLORREF
BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);

// ---- surfaces owned by someone else (display back buffers) ----
// A DC drawing into an existing 32-bit top-down pixel buffer (B,G,R,X bytes per pixel).
// The buffer must outlive the DC. Used by the display backends for the screen and windows.
HDC CreateBufferDC(void* pixels, int width, int height, int pitchBytes);
// Moves the DC's origin (logical 0,0 lands at device x,y) and clips every drawing call to
// `clip` in device coordinates. Used to give a child surface a DC over its parent's buffer.
BOOL SetDCOriginAndClip(HDC hdc, int originX, int originY, const RECT* clip);
// The part of the DC's surface that drawing reaches, in logical coordinates: NULLREGION when
// none does, SIMPLEREGION otherwise, ERROR (0) for a bad DC.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
int GetClipBox(HDC hdc, RECT* rect);
// Registers the screen surface that GetDC(0) draws into (nullptr unregisters).
void SetScreenBuffer(void* pixels, int width, int height, int pitchBytes);

// ---- windows: plain handles that timers and child surfaces are keyed on ----
HWND CreateWindowHandle();
BOOL DestroyWindowHandle(HWND hwnd);
BOOL IsWindowHandle(HWND hwnd);

// ---- bookkeeping, for leak checks ----
std::size_t LiveHandleCount();

}  // namespace plat
