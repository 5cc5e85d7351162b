// Text for labels and text boxes: a font description as the forms store it, matched to
// an installed font through fontconfig and rendered with SDL2_ttf into a coverage mask
// that the caller blends in the colour it wants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
    int charset = 0;  // kept for the stored design; matching goes by name and style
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

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // An empty bitmap for empty text or when no font can be found.
    TextBitmap Render(const std::string& utf8, const FontSpec& font);
    struct Match {
        std::string file;  // "" when nothing matched
        bool bold = false;
        bool italic = false;
    };
    // The face fontconfig picks for the font, and whether it is bold or italic itself.
    static Match MatchFont(const FontSpec& font);

private:
    struct OpenFont;
    OpenFont* Open(const FontSpec& font);
    std::map<std::tuple<std::string, int, bool, bool, bool>, std::unique_ptr<OpenFont>> fonts_;
    bool ttfReady_ = false;
};

}  // namespace hs
