// Label faces in tests: waiting (in real time, the virtual clock standing still) for the ones
// a renderer's worker is opening, and a font source that keeps every face back until it is
// released, as fontconfig does while it builds a cold cache.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "host_services/display/text.h"
#include "host_services/forms/application.h"

namespace testfonts {

// Waits until the application's text renderer has every face it asked for, and paints what
// waited for them. Fails the test after half a minute of real time.
void AwaitFaces(hs::Application& app);

class HeldFonts final : public hs::FontSource {
public:
    // Blocks the worker until Release; then a face that renders every byte of the text as a
    // solid block of full ink, kBlockWidthPx wide and the font's pixel height.
    std::unique_ptr<hs::FontFace> Open(const hs::FontSpec& font) override;
    static constexpr int kBlockWidthPx = 10;

    void Release();
    // Blocks until Open has been entered `count` times in all (the worker is inside it).
    void AwaitOpening(int count);
    // Once released: blocks until every face asked for has been opened and closed again.
    void AwaitAllClosed();
    std::vector<hs::FontSpec> Asked() const;

private:
    class BlockFace;
    void Closed();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<hs::FontSpec> asked_;
    std::size_t closedFaces_ = 0;
};

}  // namespace testfonts
