// The handle table: every GDI object, DC and window handle lives here. Handle numbers are
// never reused, so a stale handle can only miss, never reach a newer object.
#include <unordered_map>

#include "platform/gdi_internal.h"

namespace plat {
namespace detail {
namespace {

// Keeps objects in one map shared by the whole layer and gives out rising numbers as their
// handles. AddObject takes ownership, Find lends a pointer when both number and kind match, and
// RemoveObject destroys the object, so a lent pointer must not be used after that. Stock objects
// are made on first request and pass through AddStock, which counts them. Nothing here locks the
// map, so threads must not change it while others use it.
struct Table {
    std::unordered_map<HANDLE, std::unique_ptr<Object>> objects;
    HANDLE next = 1;
    std::size_t stockCount = 0;
};

Table& Handles() {
    static Table table;
    return table;
}

HANDLE AddStock(std::unique_ptr<Object> object) {
    object->stock = true;
    ++Handles().stockCount;
    return AddObject(std::move(object));
}

std::unique_ptr<Object> NewObject(Kind kind) {
    auto o = std::make_unique<Object>();
    o->kind = kind;
    return o;
}

}  // namespace

HANDLE AddObject(std::unique_ptr<Object> object) {
    Table& t = Handles();
    // After handle 0xFFFFFFFF is given out `next` wraps to 0 and stays there, so every later call
    // fails.
    if (t.next == 0) return 0;  // 4 billion handles used: refuse rather than reuse
    const HANDLE h = t.next++;
    // The map holds pointers, so growing it does not move the objects and earlier results of Find
    // stay usable.
    t.objects.emplace(h, std::move(object));
    return h;
}

Object* Find(HANDLE h, Kind kind) {
    Table& t = Handles();
    auto it = t.objects.find(h);
    if (it == t.objects.end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

void RemoveObject(HANDLE h) {
    Handles().objects.erase(h);
}

HBITMAP StockMonoBitmap() {
    static const HBITMAP handle = [] {
        auto o = NewObject(Kind::Bitmap);
        o->bitmap.surface = MakeSurface(1, 1, 1, false);
        // Entry 0 keeps the zero, or black, that MakeSurface left, so a 0 bit is black and a 1 bit
        // white.
        o->bitmap.surface->table[1] = QuadFromRgb(0xFFFFFF);
        o->bitmap.surface->tableSize = 2;
        return AddStock(std::move(o));
    }();
    return handle;
}

}  // namespace detail

using namespace detail;

HGDIOBJ GetStockObject(int index) {
    // The first call makes all four stock objects, whichever index was asked for.
    static const HBRUSH white = [] {
        auto o = NewObject(Kind::Brush);
        o->brush.color = 0xFFFFFF;
        return AddStock(std::move(o));
    }();
    static const HBRUSH black = [] { return AddStock(NewObject(Kind::Brush)); }();
    static const HBRUSH hollow = [] {
        auto o = NewObject(Kind::Brush);
        o->brush.hollow = true;
        return AddStock(std::move(o));
    }();
    static const HGDIOBJ blackPen = [] { return AddStock(NewObject(Kind::Pen)); }();
    switch (index) {
        case WHITE_BRUSH: return white;
        case BLACK_BRUSH: return black;
        case NULL_BRUSH: return hollow;
        case BLACK_PEN: return blackPen;
        default: return 0;
    }
}

HWND CreateWindowHandle() {
    return AddObject(NewObject(Kind::Window));
}

BOOL DestroyWindowHandle(HWND hwnd) {
    if (!Find(hwnd, Kind::Window)) return FALSE;
    KillWindowTimers(hwnd);
    RemoveObject(hwnd);
    return TRUE;
}

BOOL IsWindowHandle(HWND hwnd) {
    return Find(hwnd, Kind::Window) ? TRUE : FALSE;
}

std::size_t LiveHandleCount() {
    const Table& t = Handles();
    // Windows and DCs count as well as bitmaps and brushes; stock objects do not.
    return t.objects.size() - t.stockCount;
}

}  // namespace plat
