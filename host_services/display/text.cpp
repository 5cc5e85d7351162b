// The label text renderer, the same on every system: its faces on the UI thread, and the
// worker that opens them, so that a font cache being built never holds up a frame.
#include "host_services/display/text.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/timers.h"

namespace hs {

int FontPixelSize(const FontSpec& font) {
    int px = static_cast<int>(std::lround(font.size * 96.0 / 72.0));
    return px < 1 ? 1 : px;
}

namespace {

// Nothing thrown on the worker has anyone to catch it: a source that fails there has no face.
std::unique_ptr<FontFace> OpenOnWorker(FontSource& source, const FontSpec& font) {
    try {
        return source.Open(font);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// What the renderer shares with its worker, which holds it for as long as it runs: longer
// than the renderer lives when the renderer goes while the source is busy.
struct TextRenderer::Loads {
    explicit Loads(std::shared_ptr<FontSource> from) : source(std::move(from)) {}

    const std::shared_ptr<FontSource> source;
    std::mutex mutex;
    std::condition_variable asked;   // the worker waits on it for work
    std::condition_variable opening;  // AwaitFaces waits on it for faces
    // Guarded by mutex.
    std::deque<FontSpec> queue;  // to open, in the order asked
    std::vector<std::pair<FontSpec, std::unique_ptr<FontFace>>> opened;  // not yet taken
    bool working = false;    // the worker has been started
    bool abandoned = false;  // the renderer is gone: open nothing more, post nothing
    // The UI thread's alone: the renderer, until it goes.
    TextRenderer* owner = nullptr;

    // The worker: opens what is asked, in order, and tells the UI thread of each face.
    static void Work(std::shared_ptr<Loads> loads);
};

void TextRenderer::Loads::Work(std::shared_ptr<Loads> loads) {
    std::unique_lock lock(loads->mutex);
    for (;;) {
        loads->asked.wait(lock, [&] { return loads->abandoned || !loads->queue.empty(); });
        if (loads->abandoned) return;
        FontSpec font = std::move(loads->queue.front());
        loads->queue.pop_front();
        lock.unlock();
        std::unique_ptr<FontFace> face = OpenOnWorker(*loads->source, font);
        lock.lock();
        if (loads->abandoned) {
            lock.unlock();
            return;  // the face closes unused
        }
        loads->opened.emplace_back(std::move(font), std::move(face));
        loads->opening.notify_all();
        // Posted under the lock: once the renderer has marked itself gone, nothing more
        // reaches the message loop from here, whatever the loop has become meanwhile.
        plat::PostToUiThread([weak = std::weak_ptr<Loads>(loads)] {
            if (std::shared_ptr<Loads> shared = weak.lock(); shared && shared->owner) shared->owner->TakeArrivals();
        });
    }
}

TextRenderer::TextRenderer(std::shared_ptr<FontSource> source) : loads_(std::make_shared<Loads>(std::move(source))) {
    loads_->owner = this;
}

// The worker is not joined: it may be deep in fontconfig's first scan of the fonts, which
// looks for no signal to stop, and a saver told to end must end at once. It finds itself
// abandoned when that returns and ends, touching nothing but what it shares with us.
TextRenderer::~TextRenderer() {
    {
        std::lock_guard lock(loads_->mutex);
        loads_->abandoned = true;
    }
    loads_->asked.notify_all();
    loads_->owner = nullptr;
}

TextRenderer::Key TextRenderer::KeyOf(const FontSpec& font) {
    return {font.name, font.charset, FontPixelSize(font), font.bold, font.italic, font.underline};
}

void TextRenderer::Prepare(std::span<const FontSpec> fonts) {
    for (const FontSpec& font : fonts)
        if (!faces_.contains(KeyOf(font))) Ask(font);
}

void TextRenderer::Ask(const FontSpec& font) {
    Entry& entry = faces_[KeyOf(font)];
    if (loads_->source->OpensAtOnce()) {
        entry.face = loads_->source->Open(font);
        entry.arrived = true;
        return;
    }
    bool start = false;
    {
        std::lock_guard lock(loads_->mutex);
        loads_->queue.push_back(font);
        start = !std::exchange(loads_->working, true);
    }
    loads_->asked.notify_one();
    if (!start) return;
    try {
        std::thread(Loads::Work, loads_).detach();
    } catch (const std::system_error&) {
        // No thread to be had: open it here, as slow as that may be, rather than never.
        {
            std::lock_guard lock(loads_->mutex);
            loads_->working = false;
            loads_->queue.pop_back();
        }
        entry.face = loads_->source->Open(font);
        entry.arrived = true;
    }
}

void TextRenderer::TakeArrivals() {
    std::vector<std::pair<FontSpec, std::unique_ptr<FontFace>>> opened;
    {
        std::lock_guard lock(loads_->mutex);
        opened.swap(loads_->opened);
    }
    if (opened.empty()) return;
    for (auto& [font, face] : opened) {
        Entry& entry = faces_[KeyOf(font)];
        entry.face = std::move(face);
        entry.arrived = true;
    }
    if (arrived_) arrived_();
}

std::optional<TextBitmap> TextRenderer::Render(const std::string& utf8, const FontSpec& font) {
    if (utf8.empty()) return TextBitmap{};
    auto it = faces_.find(KeyOf(font));
    if (it == faces_.end()) {
        Ask(font);
        it = faces_.find(KeyOf(font));
    }
    const Entry& entry = it->second;
    if (!entry.arrived) return std::nullopt;
    if (!entry.face) return TextBitmap{};
    return entry.face->Render(utf8);
}

bool TextRenderer::AwaitFaces(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (Waiting()) {
        {
            std::unique_lock lock(loads_->mutex);
            if (!loads_->opening.wait_until(lock, giveUp, [this] { return !loads_->opened.empty(); })) return false;
        }
        TakeArrivals();
    }
    return true;
}

bool TextRenderer::Waiting() const {
    for (const auto& [key, entry] : faces_)
        if (!entry.arrived) return true;
    return false;
}

}  // namespace hs
