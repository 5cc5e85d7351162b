// What the decoder holds while it plays a long, large animation: each frame is decoded when it
// is due, so a pass over 100 full-HD frames holds the canvas and one saved copy of a frame's
// area (for dispose-previous), never a frame per frame. Measured by counting every allocation
// made through operator new in this test program; libpng's own working memory (zlib's window
// and two rows, tens of kilobytes) comes from malloc and is not counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "apng/animation.h"
#include "tests/support/apng_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define APNG_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define APNG_TEST_SANITIZED 1
#endif
#endif

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

}  // namespace

// The sanitizer's allocator counts for itself and will not be replaced: there the test is skipped.
#if !defined(APNG_TEST_SANITIZED)
namespace {

// Each block starts with its size, so that the plain operator delete can count it back.
constexpr std::size_t kSizeField = alignof(std::max_align_t);

void NotePeak(std::size_t live) {
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {}
}

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    void* block = std::malloc(size + kSizeField);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    NotePeak(liveBytes += size);
    return static_cast<char*>(block) + kSizeField;
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - kSizeField;
    liveBytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
#endif

namespace {

using testapng::Bytes;
using testapng::Chunk;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 100;
constexpr std::size_t kCanvasBytes = std::size_t{kWidth} * kHeight * 4;

// 100 frames, most of them the whole canvas, in every op: three pictures' data used over
// again, so that the file is quick to make.
Bytes LongFullHdAnimation() {
    const Bytes opaque = testapng::Compressed(testapng::RgbaSamples(testapng::PatternRgba(kWidth, kHeight, 0)));
    const Bytes translucent = testapng::Compressed(testapng::RgbaSamples(testapng::PatternRgba(kWidth, kHeight, 1, 120)));
    const Bytes quarter = testapng::Compressed(testapng::RgbaSamples(testapng::PatternRgba(kWidth / 2, kHeight / 2, 2)));
    std::vector<Chunk> chunks = {testapng::Ihdr(kWidth, kHeight), testapng::Actl(kFrames, 0),
                                 testapng::Fctl(0, {0, 0, kWidth, kHeight}), testapng::Idat(opaque)};
    std::uint32_t sequence = 1;
    for (int i = 1; i < kFrames; ++i) {
        testapng::FrameControl control{0, 0, kWidth, kHeight};
        const Bytes* data = &translucent;
        switch (i % 4) {
            case 0: data = &opaque; break;
            case 1: control.dispose = testapng::kDisposePrevious; control.blend = testapng::kBlendOver; break;
            case 2: control = {kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2, 1, 10, testapng::kDisposeBackground};
                    data = &quarter; break;
            default: control.blend = testapng::kBlendOver; break;
        }
        chunks.push_back(testapng::Fctl(sequence++, control));
        chunks.push_back(testapng::Fdat(sequence++, *data));
    }
    chunks.push_back(testapng::Iend());
    return testapng::Serialize(chunks);
}

TEST(ApngMemory, AFullHdAnimationOfAHundredFramesHoldsACoupleOfCanvases) {
#if defined(APNG_TEST_SANITIZED)
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    const Bytes file = LongFullHdAnimation();
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    int decoded = 0;
    {
        apng::AnimationDecoder decoder(file);
        ASSERT_EQ(decoder.info().FrameCount(), kFrames);
        for (std::span<const std::uint8_t> canvas = decoder.Next(); !canvas.empty(); canvas = decoder.Next()) {
            ASSERT_EQ(canvas.size(), kCanvasBytes);
            ++decoded;
        }
    }
    EXPECT_EQ(decoded, kFrames);
    // The canvas and the saved copy of a whole-canvas frame, then a row and the index.
    EXPECT_LE(peakBytes.load() - before, 2 * kCanvasBytes + (std::size_t{1} << 20));
    // Something was counted at all: the canvas alone is one of them.
    EXPECT_GE(peakBytes.load() - before, kCanvasBytes);
    EXPECT_EQ(liveBytes.load(), before);
}

}  // namespace
