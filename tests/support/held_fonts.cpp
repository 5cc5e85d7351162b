/*
 * Keeps a font-opening thread waiting so that a test can step around it. One mutex guards the
 * fonts asked for, the release flag and the count of closed faces, and a single condition variable
 * announces each change to them. Open records its request before it waits, so a test can call
 * AwaitOpening, look at the held state, call Release, and finish with AwaitAllClosed.
 */
#include "tests/support/held_fonts.h"

#include <gtest/gtest.h>

#include <chrono>

namespace testfonts {

void AwaitFaces(hs::Application& app) {
    ASSERT_TRUE(app.Text().AwaitFaces(std::chrono::seconds(30))) << "the text renderer's faces never came";
    app.Advance(0);
}

class HeldFonts::BlockFace final : public hs::FontFace {
public:
    BlockFace(HeldFonts& source, int heightPx) : source_(source), heightPx_(heightPx) {}
    // The face reports its end to the source it came from, so the HeldFonts must outlive every
    // face it hands out.
    ~BlockFace() override { source_.Closed(); }
    hs::TextBitmap Render(const std::string& utf8) override {
        hs::TextBitmap ink;
        ink.width = static_cast<int>(utf8.size()) * kBlockWidthPx;
        ink.height = heightPx_;
        ink.coverage.assign(static_cast<std::size_t>(ink.width) * static_cast<std::size_t>(ink.height), 255);
        return ink;
    }

private:
    HeldFonts& source_;
    int heightPx_;
};

std::unique_ptr<hs::FontFace> HeldFonts::Open(const hs::FontSpec& font) {
    std::unique_lock lock(mutex_);
    asked_.push_back(font);
    changed_.notify_all();
    // The wait gives up the mutex, which lets Release in; released_ is never reset, so later
    // openings pass straight through.
    changed_.wait(lock, [this] { return released_; });
    return std::make_unique<BlockFace>(*this, hs::FontPixelSize(font));
}

void HeldFonts::Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void HeldFonts::AwaitOpening(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return static_cast<int>(asked_.size()) >= count; });
}

void HeldFonts::AwaitAllClosed() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closedFaces_ == asked_.size(); });
}

std::vector<hs::FontSpec> HeldFonts::Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

void HeldFonts::Closed() {
    std::lock_guard lock(mutex_);
    ++closedFaces_;
    changed_.notify_all();
}

}  // namespace testfonts
