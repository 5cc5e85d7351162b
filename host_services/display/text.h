// Text for labels and text boxes: a font description as the forms store it, opened as a face
// by a font source (the installed fonts: fontconfig and SDL2_ttf on Linux, GDI on Windows)
// and rendered into a coverage mask that the caller blends in the colour it wants.
//
// The first look fontconfig takes at the installed fonts reads every one of them when its
// cache is cold (a fresh account, fonts just installed): half a second and more, long enough
// to stop an animation. So a renderer opens faces on a worker thread of its own and the UI
// thread never waits for one: text in a face that has not come yet is not drawn, and the
// renderer says when faces have come, so that what waited is drawn then.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace hs {

struct FontSpec {
    std::string name = "MS Sans Serif";
    float size = 8.25f;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int charset = 0;  // kept for the stored design; fontconfig matches by name and style alone
    bool operator==(const FontSpec&) const = default;
};

// Pixel height of the em square at 96 dots per inch.
int FontPixelSize(const FontSpec& font);

// Coverage per pixel (0 = background, 255 = full ink), rows top-down.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    std::uint8_t At(int x, int y) const {
        return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// A font opened at one size and style. Used by one thread at a time: opened on the font
// worker, then rendered with and closed on the UI thread.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual TextBitmap Render(const std::string& utf8) = 0;
};

// Where a renderer's faces come from.
class FontSource {
public:
    virtual ~FontSource() = default;
    // The face for `font`, or nullptr when none can be found. Runs on the renderer's worker
    // thread unless OpensAtOnce, and may take as long as it needs.
    virtual std::unique_ptr<FontFace> Open(const FontSpec& font) = 0;
    // A source whose faces cost nothing worth a thread is asked on the UI thread, at once.
    virtual bool OpensAtOnce() const { return false; }
};

// The installed fonts, as the system's text goes: through fontconfig and SDL2_ttf in the
// display module on Linux (which Open loads on first use), through GDI on Windows.
std::shared_ptr<FontSource> SystemFonts();

// The UI thread's side of label text: the faces it has, rendering with them, and asking the
// source for those it lacks. Made, used and destroyed on the UI thread. Its worker is never
// waited for: a renderer destroyed while the source is still busy (fontconfig scanning)
// leaves the worker to finish on its own, and what it opens then is closed unused.
class TextRenderer {
public:
    explicit TextRenderer(std::shared_ptr<FontSource> source = SystemFonts());
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Asks for these faces now, ahead of the first text drawn in them.
    void Prepare(std::span<const FontSpec> fonts);
    // The text in its font; an empty bitmap for empty text or when no face can be found;
    // nothing while the face is on its way (asked for by this call if it was not yet).
    std::optional<TextBitmap> Render(const std::string& utf8, const FontSpec& font);
    // Runs on the UI thread, from the message loop's posted work, whenever faces have come.
    void SetFacesArrived(std::function<void()> arrived) { arrived_ = std::move(arrived); }
    // Whether a face asked for has not come yet.
    bool Waiting() const;
    // Blocks until every face asked for has come, or `limit` of real time has passed; true
    // when none is waiting. For programs that draw a picture on a virtual clock (tests, the
    // README's screenshot), never for a screen someone watches.
    bool AwaitFaces(std::chrono::milliseconds limit);

    struct Match {
        std::string file;  // "" when nothing matched
        bool bold = false;
        bool italic = false;
    };
    // The face the installed fonts pick for the font, and whether it is bold or italic itself.
    static Match MatchFont(const FontSpec& font);

private:
    struct Loads;
    struct Entry {
        bool arrived = false;
        std::unique_ptr<FontFace> face;  // nullptr: none found, or not arrived
    };
    // What tells faces apart: a font differing in nothing else renders the same.
    using Key = std::tuple<std::string, int, int, bool, bool, bool>;
    static Key KeyOf(const FontSpec& font);
    void Ask(const FontSpec& font);
    void TakeArrivals();

    std::shared_ptr<Loads> loads_;
    std::map<Key, Entry> faces_;
    std::function<void()> arrived_;
};

}  // namespace hs
