// The saver on a Wayland compositor: a surface over every output, each showing its part of
// the form's display or black as the saver's plan says, drawn by the processor into shared
// memory. Outputs that come, go or change are covered again as the plan says then.
//
// Where the compositor offers the layer shell (wlroots compositors, KDE) the surfaces sit in
// its overlay layer, above panels and windows, and the primary output's surface takes the
// keyboard for itself; elsewhere (GNOME) they are full-screen toplevel windows. Either way
// the compositor answers with each surface's size in its own logical units. The form's
// display is the outputs' logical layout counted in pixels (desktop.h); each surface shows
// its part of the form's one buffer, shown through a viewport at the output's real pixels,
// so a scaled output never stretches it and nothing is copied: without a viewport, the
// output's whole-number scale is the best there is.
//
// A screen is drawn for only when the compositor asks: after each picture committed to a
// surface nothing more is committed there until its frame callback comes, and the forms are
// told (SplitPaint) to hold back paints for it meanwhile. An output that is off or hidden
// asks for nothing, and costs nothing; once it asks, it gets the picture current then.
#include "host_services/display/wayland/wayland_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "host_services/display/wayland/desktop.h"
#include "host_services/display/wayland/keys.h"
#include "host_services/display/wayland/scaling.h"
#include "host_services/display/wayland/shm_buffer.h"
#include "host_services/display/wayland/unique_fd.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace hs {
namespace {

template <auto Destroy>
struct Destroyer {
    template <typename T>
    void operator()(T* object) const {
        Destroy(object);
    }
};
template <typename T, auto Destroy>
using Owned = std::unique_ptr<T, Destroyer<Destroy>>;

constexpr const char* kNamespace = "anigif-saver";

// A pipe that never blocks either end; -1 and -1 where none can be made.
std::array<UniqueFd, 2> MakeWakePipe() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}
// Configure events answer the first commit within one round trip; a few more allow for
// compositors that first ask the shell or the outputs.
constexpr int kConfigureRoundTrips = 5;

template <typename T>
T* Bind(wl_registry& registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(&registry, name, &interface, std::min(offered, wanted)));
}

struct Output {
    std::uint32_t name = 0;  // the registry's
    Owned<wl_output, wl_output_destroy> proxy;
    Owned<zxdg_output_v1, zxdg_output_v1_destroy> xdgOutput;
    int scale = 1;
    int modeWidthPx = 0, modeHeightPx = 0;
    bool sideways = false;  // turned a quarter: the mode's width runs up the surface
    int geometryX = 0, geometryY = 0;
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;  // as xdg-output tells them
    int generation = 0;     // counts the changes the compositor has finished telling
    bool xdgDescribed = false;
    // The compositor closed our surface on it: it is going, and gets no other.
    bool abandoned = false;

    // The pixels the output shows, as its surfaces see them; 0 x 0 when no mode was told.
    int WidthPx() const { return sideways ? modeHeightPx : modeWidthPx; }
    int HeightPx() const { return sideways ? modeWidthPx : modeHeightPx; }

    bool Described(bool xdgOutputs) const { return generation > 0 && (!xdgOutputs || xdgDescribed); }

    // Without xdg-output, the core protocol's place and whole-number scale are the best there is.
    OutputFacts Facts() const {
        OutputFacts facts;
        const int whole = std::max(scale, 1);
        facts.widthPx = WidthPx();
        facts.heightPx = HeightPx();
        if (xdgDescribed && logicalWidth > 0 && logicalHeight > 0) {
            facts.logicalX = logicalX;
            facts.logicalY = logicalY;
            facts.logicalWidth = logicalWidth;
            facts.logicalHeight = logicalHeight;
        } else {
            facts.logicalX = geometryX;
            facts.logicalY = geometryY;
            facts.logicalWidth = WidthPx() / whole;
            facts.logicalHeight = HeightPx() / whole;
        }
        if (facts.widthPx <= 0 || facts.heightPx <= 0) {
            facts.widthPx = facts.logicalWidth * whole;
            facts.heightPx = facts.logicalHeight * whole;
        }
        return facts;
    }
};

void ListenToOutput(Output& output) {
    static const wl_output_listener listener{
        .geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t transform) {
            auto* o = static_cast<Output*>(data);
            o->geometryX = x;
            o->geometryY = y;
            o->sideways = (transform & 1) != 0;
        },
        .mode =
            [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
                if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
                static_cast<Output*>(data)->modeWidthPx = width;
                static_cast<Output*>(data)->modeHeightPx = height;
            },
        .done = [](void* data, wl_output*) { ++static_cast<Output*>(data)->generation; },
        .scale = [](void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
        .name = [](void*, wl_output*, const char*) {},
        .description = [](void*, wl_output*, const char*) {},
    };
    wl_output_add_listener(output.proxy.get(), &listener, &output);
}

void DescribeOutput(Output& output, zxdg_output_manager_v1& manager) {
    output.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(&manager, output.proxy.get()));
    static const zxdg_output_v1_listener listener{
        .logical_position =
            [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
                static_cast<Output*>(data)->logicalX = x;
                static_cast<Output*>(data)->logicalY = y;
            },
        .logical_size =
            [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
                static_cast<Output*>(data)->logicalWidth = width;
                static_cast<Output*>(data)->logicalHeight = height;
            },
        // Version 2 still ends each description with its own done; the wl_output's may come
        // before it.
        .done =
            [](void* data, zxdg_output_v1*) {
                auto* o = static_cast<Output*>(data);
                o->xdgDescribed = true;
                ++o->generation;
            },
        .name = [](void*, zxdg_output_v1*, const char*) {},
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &listener, &output);
}

// One surface over one output, with what the compositor asked of it and what it shows.
struct Screen {
    Output* output = nullptr;
    OutputRole role;
    bool takesKeyboard = false;
    Owned<wl_surface, wl_surface_destroy> surface;
    Owned<xdg_surface, xdg_surface_destroy> xdgSurface;
    Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
    Owned<zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy> layer;
    Owned<wp_viewport, wp_viewport_destroy> viewport;
    Owned<wp_fractional_scale_v1, wp_fractional_scale_v1_destroy> fractionalScale;
    Owned<zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy> inhibitor;
    Owned<wl_callback, wl_callback_destroy> frame;
    std::unique_ptr<ShmBuffer> ownBuffer;                    // black
    Owned<wl_buffer, wl_buffer_destroy> partBuffer;         // over its part of the form's buffer

    int logicalWidth = 0, logicalHeight = 0;
    std::uint32_t serial = 0;
    bool ackPending = false;
    bool configured = false;
    bool laidOut = false;
    bool closed = false;
    bool toplevelClosed = false;
    int preferredScale = 0;  // 120ths; 0 until the compositor tells one
    int outputGeneration = -1;
    plat::RECT damage{};  // of the form's display, still to show
    std::chrono::steady_clock::time_point frameAsked;

    bool NeedsLayout() const {
        return configured && !closed && (!laidOut || ackPending || (output && output->generation != outputGeneration));
    }
    // Shows the form's part and may show a new picture of it now: its last one is on screen.
    bool ReadyForPicture() const { return !role.black && configured && laidOut && !closed && !frame; }
    // A compositor asks for pictures many times a second while a surface is seen: one that
    // has not asked for this long has the output off, or the surface hidden.
    static constexpr std::chrono::milliseconds kOffAfter{500};
    bool Off(std::chrono::steady_clock::time_point now) const { return frame && now - frameAsked > kOffAfter; }
    plat::RECT Part() const {
        return {role.part.x, role.part.y, role.part.x + role.part.width, role.part.y + role.part.height};
    }
    void Configure(std::uint32_t configureSerial) {
        serial = configureSerial;
        ackPending = configured = true;
    }
};

Scaling ScalingOf(const Screen& screen, bool viewports) {
    SurfaceScaleFacts facts;
    facts.logicalWidth = screen.logicalWidth;
    facts.logicalHeight = screen.logicalHeight;
    facts.preferredScale = screen.preferredScale;
    facts.viewports = viewports;
    if (const Output* o = screen.output) {
        facts.outputScale = o->scale;
        facts.outputWidthPx = o->WidthPx();
        facts.outputHeightPx = o->HeightPx();
    }
    return ScalingFor(facts);
}

struct Keyboard {
    Owned<xkb_context, xkb_context_unref> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    Owned<xkb_keymap, xkb_keymap_unref> keymap;
    Owned<xkb_state, xkb_state_unref> state;

    // The compositor sends its keymap as a file to map.
    void Load(int fd, std::uint32_t size) {
        const UniqueFd file(fd);
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text == MAP_FAILED) return;
        keymap.reset(xkb_keymap_new_from_string(context.get(), static_cast<const char*>(text),
                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        munmap(text, size);
        state.reset(keymap ? xkb_state_new(keymap.get()) : nullptr);
    }

    int Shift() const {
        auto active = [&](const char* name) {
            return xkb_state_mod_name_is_active(state.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        return (active(XKB_MOD_NAME_SHIFT) ? vbShiftMask : 0) | (active(XKB_MOD_NAME_CTRL) ? vbCtrlMask : 0) |
               (active(XKB_MOD_NAME_ALT) ? vbAltMask : 0);
    }

    // The symbol on the key's first level: the key whatever the modifiers.
    std::uint32_t BaseSymbol(xkb_keycode_t key) const {
        const xkb_keysym_t* symbols = nullptr;
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
        if (xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, 0, &symbols) < 1) return XKB_KEY_NoSymbol;
        return symbols[0];
    }
};

int ButtonCodeOf(std::uint32_t linuxButton) {
    constexpr std::uint32_t kLeft = 0x110, kRight = 0x111, kMiddle = 0x112;  // BTN_* of linux/input.h
    switch (linuxButton) {
        case kLeft: return vbLeftButton;
        case kRight: return vbRightButton;
        case kMiddle: return vbMiddleButton;
        default: return 0;
    }
}

class WaylandDisplay final : public Display {
public:
    WaylandDisplay(wl_display* connection, const std::string& title, SaverCoverPlan plan)
        : connection_(connection), title_(title), plan_(std::move(plan)) {
        registry_.reset(wl_display_get_registry(connection_.get()));
        ListenToRegistry();
        RoundTrip();  // the globals
        DescribeOutputs();
        RoundTrip();  // the outputs' modes, scales and places
        if (!compositor_ || !shm_ || (!layerShell_ && !wmBase_))
            throw std::runtime_error("the Wayland compositor offers no way to show a full-screen surface");
        if (!Replan()) formBuffer_ = std::make_unique<ShmBuffer>(*shm_, kUnplacedWidthPx, kUnplacedHeightPx);
        AwaitFirstConfigure();
        LayOutScreens();
        wl_display_flush(connection_.get());
    }

    int WidthPx() const override { return formBuffer_->WidthPx(); }
    int HeightPx() const override { return formBuffer_->HeightPx(); }
    void* Pixels() override { return formBuffer_->Pixels(); }
    int PitchBytes() const override { return formBuffer_->PitchBytes(); }
    int SurfaceGeneration() const override { return generation_; }

    // A screen still showing its last picture gets this one when it asks for the next.
    void Present(const plat::RECT& area) override { PresentAll({&area, 1}); }

    // The areas a screen shows now go in one commit, each its own damage, so that the
    // compositor takes in what changed and no more.
    void PresentAll(std::span<const plat::RECT> areas) override {
        if (lost_) return;
        std::vector<plat::RECT> parts;
        for (auto& screen : screens_) {
            if (screen->role.black || !screen->laidOut || screen->closed) continue;
            parts.clear();
            for (const plat::RECT& area : areas) {
                const plat::RECT part = Overlap(screen->Part(), area);
                if (!IsEmptyRect(part)) parts.push_back(part);
            }
            if (parts.empty()) continue;
            if (screen->frame) {
                for (const plat::RECT& part : parts) screen->damage = Bounds(screen->damage, part);
                continue;
            }
            ShowDamage(*screen, parts);
        }
        // A compositor gone is noticed where input is read, which reports it.
        wl_display_flush(connection_.get());
    }

    // All at once while every screen under `area` is ready, which is most of the time;
    // else the ready screens' parts now, the others' once they ask.
    PaintSplit SplitPaint(const plat::RECT& area) override {
        PaintSplit split;
        bool allReady = true;
        for (const auto& screen : screens_) {
            const plat::RECT part = Overlap(screen->Part(), area);
            if (screen->role.black || IsEmptyRect(part)) continue;
            if (screen->ReadyForPicture()) {
                split.now.push_back(part);
            } else {
                split.later = Bounds(split.later, part);
                allReady = false;
            }
        }
        if (allReady && !split.now.empty()) split.now = {area};
        return split;
    }

    bool WillBeSeen(const plat::RECT& area) override {
        const auto now = std::chrono::steady_clock::now();
        return std::any_of(screens_.begin(), screens_.end(), [&](const auto& screen) {
            return !screen->role.black && !screen->closed && !IsEmptyRect(Overlap(screen->Part(), area)) &&
                   !screen->Off(now);
        });
    }

    bool PollInput(InputEvent& event) override {
        if (pending_.empty()) Pump(0);
        if (pending_.empty()) return false;
        event = pending_.front();
        pending_.pop_front();
        return true;
    }

    void WaitForInput(int timeoutMs) override {
        if (pending_.empty()) Pump(std::max(timeoutMs, 0));
    }

    // The wait watches a pipe beside the compositor's socket; a byte on it ends the wait.
    bool Interruptible() const override { return wake_[1].Get() >= 0; }
    void Interrupt() override {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake_[1].Get(), &byte, 1);
    }

    void SetPointerVisible(bool visible) override {
        pointerVisible_ = visible;
        ApplyPointer();
    }
    bool PointerVisible() const override { return pointerVisible_; }

    void SetTitle(const std::string& title) override {
        title_ = title;
        for (auto& screen : screens_)
            if (screen->toplevel && screen->takesKeyboard) xdg_toplevel_set_title(screen->toplevel.get(), title.c_str());
    }

    // The saver shows no dialogs of its own on Wayland; what it would say goes to stderr.
    int ShowMessageBox(const std::string& prompt, int, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
        return 1;
    }

private:
    // Until an output is described: a size to lay the form out on, shown nowhere.
    static constexpr int kUnplacedWidthPx = 1024, kUnplacedHeightPx = 768;

    static bool IsEmptyRect(const plat::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    static plat::RECT Overlap(const plat::RECT& a, const plat::RECT& b) {
        const plat::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                           std::min(a.bottom, b.bottom)};
        return IsEmptyRect(r) ? plat::RECT{} : r;
    }
    static plat::RECT Bounds(const plat::RECT& a, const plat::RECT& b) {
        if (IsEmptyRect(a)) return b;
        if (IsEmptyRect(b)) return a;
        return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    }

    void RoundTrip() {
        if (wl_display_roundtrip(connection_.get()) < 0) throw std::runtime_error(LostMessage());
    }

    std::string LostMessage() const {
        const int error = wl_display_get_error(connection_.get());
        return std::string("the Wayland compositor went away (") + std::strerror(error ? error : EPIPE) + ")";
    }

    // ------------------------------------------------------------ globals

    void ListenToRegistry() {
        static const wl_registry_listener listener{
            .global =
                [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
                    static_cast<WaylandDisplay*>(data)->OnGlobal(*registry, name, interface, version);
                },
            .global_remove = [](void* data, wl_registry*,
                                std::uint32_t name) { static_cast<WaylandDisplay*>(data)->OnGlobalRemove(name); },
        };
        wl_registry_add_listener(registry_.get(), &listener, this);
    }

    void OnGlobal(wl_registry& registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
        if (is(wl_compositor_interface)) {
            compositor_.reset(Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4));
        } else if (is(wl_shm_interface)) {
            shm_.reset(Bind<wl_shm>(registry, name, wl_shm_interface, version, 1));
        } else if (is(wl_seat_interface) && !seat_) {
            seat_.reset(Bind<wl_seat>(registry, name, wl_seat_interface, version, 5));
            ListenToSeat();
        } else if (is(wl_output_interface)) {
            auto output = std::make_unique<Output>();
            output->name = name;
            output->proxy.reset(Bind<wl_output>(registry, name, wl_output_interface, version, 2));
            ListenToOutput(*output);
            outputs_.push_back(std::move(output));
        } else if (is(zxdg_output_manager_v1_interface)) {
            xdgOutputManager_.reset(
                Bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version, 2));
        } else if (is(zwlr_layer_shell_v1_interface)) {
            layerShell_.reset(Bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 1));
        } else if (is(xdg_wm_base_interface)) {
            wmBase_.reset(Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1));
            ListenToShell();
        } else if (is(zwp_idle_inhibit_manager_v1_interface)) {
            idleInhibitManager_.reset(Bind<zwp_idle_inhibit_manager_v1>(
                registry, name, zwp_idle_inhibit_manager_v1_interface, version, 1));
        } else if (is(wp_viewporter_interface)) {
            viewporter_.reset(Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1));
        } else if (is(wp_fractional_scale_manager_v1_interface)) {
            fractionalScaleManager_.reset(Bind<wp_fractional_scale_manager_v1>(
                registry, name, wp_fractional_scale_manager_v1_interface, version, 1));
        }
    }

    // An output that goes takes its surface with it; the others are covered again once
    // the events in hand are handled.
    void OnGlobalRemove(std::uint32_t name) {
        const auto gone = std::find_if(outputs_.begin(), outputs_.end(), [name](const auto& o) { return o->name == name; });
        if (gone == outputs_.end()) return;
        DropScreenOf(gone->get());
        outputs_.erase(gone);
    }

    // The manager may be listed after the outputs.
    void DescribeOutputs() {
        if (!xdgOutputManager_) return;
        for (auto& output : outputs_)
            if (!output->xdgOutput) DescribeOutput(*output, *xdgOutputManager_);
    }

    void ListenToShell() {
        static const xdg_wm_base_listener listener{
            .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
        };
        xdg_wm_base_add_listener(wmBase_.get(), &listener, this);
    }

    // ------------------------------------------------------------ the plan

    // The outputs described so far, in the order the compositor listed them: the first is
    // the primary monitor.
    std::vector<Output*> DescribedOutputs() const {
        std::vector<Output*> described;
        for (const auto& output : outputs_)
            if (output->Described(xdgOutputManager_ != nullptr) && !output->abandoned) described.push_back(output.get());
        return described;
    }

    // Covers the outputs as the plan says when they are not what it was last asked about:
    // the form's buffer over its area, each output's surface showing its part of it or
    // black. False when there is no output to plan for.
    bool Replan() {
        const std::vector<Output*> outputs = DescribedOutputs();
        std::vector<OutputFacts> facts;
        for (const Output* output : outputs) facts.push_back(output->Facts());
        std::vector<MonitorRect> monitors = DesktopMonitors(facts);
        std::vector<std::uint32_t> names;
        for (const Output* output : outputs) names.push_back(output->name);
        if (monitors.empty() || (monitors == monitors_ && names == plannedOutputs_)) return false;
        SaverCover cover = plan_ ? plan_(monitors) : FormOnPrimary(monitors);
        if (cover.formArea.width <= 0 || cover.formArea.height <= 0) cover.formArea = monitors.front();
        const std::vector<OutputRole> roles = RolesOf(monitors, cover);
        const bool newBuffer = SizeFormBuffer(cover.formArea);
        for (std::size_t i = 0; i < outputs.size(); ++i) Cover(*outputs[i], roles[i], i == 0, newBuffer);
        monitors_ = std::move(monitors);
        plannedOutputs_ = std::move(names);
        return true;
    }

    static SaverCover FormOnPrimary(const std::vector<MonitorRect>& monitors) {
        SaverCover cover;
        cover.formArea = monitors.front();
        cover.blackAreas.assign(monitors.begin() + 1, monitors.end());
        return cover;
    }

    // True when the form has a new buffer, which every screen showing it must take.
    bool SizeFormBuffer(const MonitorRect& area) {
        if (formBuffer_ && formBuffer_->WidthPx() == area.width && formBuffer_->HeightPx() == area.height) return false;
        formBuffer_ = std::make_unique<ShmBuffer>(*shm_, area.width, area.height);
        ++generation_;
        return true;
    }

    void Cover(Output& output, const OutputRole& role, bool primary, bool newFormBuffer) {
        Screen* screen = ScreenOf(&output);
        if (!screen) screen = MakeScreen(output, primary);
        if (!(screen->role == role) || (newFormBuffer && !role.black)) screen->laidOut = false;
        screen->role = role;
        if (screen->takesKeyboard != primary) {
            screen->takesKeyboard = primary;
            if (screen->layer) {
                zwlr_layer_surface_v1_set_keyboard_interactivity(screen->layer.get(), primary ? 1 : 0);
                if (screen->configured) wl_surface_commit(screen->surface.get());
            }
        }
    }

    void DropScreenOf(const Output* output) {
        const auto it = std::find_if(screens_.begin(), screens_.end(), [output](const auto& s) { return s->output == output; });
        if (it == screens_.end()) return;
        if (pointerScreen_ == it->get()) pointerScreen_ = nullptr;
        screens_.erase(it);
    }

    // Surfaces the compositor closed are gone with their outputs; a closed window ends the saver.
    void DropClosedScreens() {
        for (auto& screen : screens_)
            if (screen->toplevelClosed && !quitSent_) {
                quitSent_ = true;
                pending_.push_back(InputEvent{InputEvent::Kind::Quit});
            }
        for (auto& screen : screens_)
            if (screen->closed && screen->output) screen->output->abandoned = true;
        std::erase_if(screens_, [this](const auto& s) {
            if (!s->closed) return false;
            if (pointerScreen_ == s.get()) pointerScreen_ = nullptr;
            return true;
        });
    }

    // ------------------------------------------------------------ surfaces

    Screen* MakeScreen(Output& output, bool takesKeyboard) {
        auto screen = std::make_unique<Screen>();
        screen->output = &output;
        screen->takesKeyboard = takesKeyboard;
        screen->surface.reset(wl_compositor_create_surface(compositor_.get()));
        if (viewporter_) screen->viewport.reset(wp_viewporter_get_viewport(viewporter_.get(), screen->surface.get()));
        if (fractionalScaleManager_ && viewporter_) ListenToFractionalScale(*screen);
        if (layerShell_)
            MakeLayerSurface(*screen, takesKeyboard);
        else
            MakeToplevel(*screen, takesKeyboard ? title_ : std::string());
        if (idleInhibitManager_)
            screen->inhibitor.reset(
                zwp_idle_inhibit_manager_v1_create_inhibitor(idleInhibitManager_.get(), screen->surface.get()));
        wl_surface_commit(screen->surface.get());
        screens_.push_back(std::move(screen));
        return screens_.back().get();
    }

    void MakeLayerSurface(Screen& screen, bool takesKeyboard) {
        screen.layer.reset(zwlr_layer_shell_v1_get_layer_surface(layerShell_.get(), screen.surface.get(),
                                                                 screen.output->proxy.get(),
                                                                 ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kNamespace));
        zwlr_layer_surface_v1* layer = screen.layer.get();
        zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(layer, 0, 0);
        // -1: over panels too, rather than beside them.
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer, takesKeyboard ? 1 : 0);
        static const zwlr_layer_surface_v1_listener listener{
            .configure =
                [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
                    auto* s = static_cast<Screen*>(data);
                    s->logicalWidth = static_cast<int>(width);
                    s->logicalHeight = static_cast<int>(height);
                    s->Configure(serial);
                },
            .closed = [](void* data, zwlr_layer_surface_v1*) { static_cast<Screen*>(data)->closed = true; },
        };
        zwlr_layer_surface_v1_add_listener(layer, &listener, &screen);
    }

    void MakeToplevel(Screen& screen, const std::string& title) {
        screen.xdgSurface.reset(xdg_wm_base_get_xdg_surface(wmBase_.get(), screen.surface.get()));
        screen.toplevel.reset(xdg_surface_get_toplevel(screen.xdgSurface.get()));
        xdg_toplevel_set_title(screen.toplevel.get(), title.c_str());
        xdg_toplevel_set_app_id(screen.toplevel.get(), kNamespace);
        xdg_toplevel_set_fullscreen(screen.toplevel.get(), screen.output->proxy.get());
        static const xdg_surface_listener surfaceListener{
            .configure = [](void* data, xdg_surface*, std::uint32_t serial) { static_cast<Screen*>(data)->Configure(serial); },
        };
        static const xdg_toplevel_listener toplevelListener{
            .configure =
                [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
                    auto* s = static_cast<Screen*>(data);
                    if (width > 0 && height > 0) {
                        s->logicalWidth = width;
                        s->logicalHeight = height;
                    }
                },
            .close = [](void* data, xdg_toplevel*) { static_cast<Screen*>(data)->toplevelClosed = true; },
            .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
            .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
        };
        xdg_surface_add_listener(screen.xdgSurface.get(), &surfaceListener, &screen);
        xdg_toplevel_add_listener(screen.toplevel.get(), &toplevelListener, &screen);
    }

    void ListenToFractionalScale(Screen& screen) {
        screen.fractionalScale.reset(
            wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScaleManager_.get(), screen.surface.get()));
        static const wp_fractional_scale_v1_listener listener{
            .preferred_scale =
                [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
                    auto* s = static_cast<Screen*>(data);
                    s->preferredScale = static_cast<int>(scale);
                    s->laidOut = false;
                },
        };
        wp_fractional_scale_v1_add_listener(screen.fractionalScale.get(), &listener, &screen);
    }

    bool AllConfigured() const {
        return std::all_of(screens_.begin(), screens_.end(), [](const auto& s) { return s->configured || s->closed; });
    }

    void AwaitFirstConfigure() {
        for (int i = 0; i < kConfigureRoundTrips && !AllConfigured(); ++i) RoundTrip();
        const bool anyPlaced = std::any_of(screens_.begin(), screens_.end(), [](const auto& s) { return s->configured; });
        if (!screens_.empty() && !anyPlaced)
            throw std::runtime_error("the Wayland compositor did not place the saver's surface");
    }

    // A toplevel the compositor left to size itself (0 x 0) takes its output's size.
    static void SizeUntoldSurface(Screen& screen) {
        if (screen.logicalWidth > 0 && screen.logicalHeight > 0) return;
        const OutputFacts facts = screen.output->Facts();
        screen.logicalWidth = facts.logicalWidth > 0 ? facts.logicalWidth : kUnplacedWidthPx;
        screen.logicalHeight = facts.logicalHeight > 0 ? facts.logicalHeight : kUnplacedHeightPx;
    }

    void LayOutScreens() {
        for (auto& screen : screens_)
            if (screen->NeedsLayout()) LayOut(*screen);
    }

    // Acknowledges the compositor's last request and shows what the screen shows at the
    // size it asks for: its part of the form's buffer, or black.
    void LayOut(Screen& screen) {
        SizeUntoldSurface(screen);
        if (screen.ackPending) Acknowledge(screen);
        if (screen.role.black)
            ShowBlack(screen);
        else
            ShowFormPart(screen);
        screen.laidOut = true;
        screen.outputGeneration = screen.output->generation;
    }

    // Black needs one pixel where a viewport can stretch it.
    void ShowBlack(Screen& screen) {
        const Scaling scaling = ScalingOf(screen, viewporter_ != nullptr);
        const int widthPx = screen.viewport ? 1 : scaling.widthPx, heightPx = screen.viewport ? 1 : scaling.heightPx;
        if (!screen.ownBuffer || screen.ownBuffer->WidthPx() != widthPx || screen.ownBuffer->HeightPx() != heightPx)
            screen.ownBuffer = std::make_unique<ShmBuffer>(*shm_, widthPx, heightPx);
        if (screen.viewport) {
            const wl_fixed_t unset = wl_fixed_from_int(-1);
            wp_viewport_set_source(screen.viewport.get(), unset, unset, unset, unset);
            wp_viewport_set_destination(screen.viewport.get(), screen.logicalWidth, screen.logicalHeight);
        }
        wl_surface_set_buffer_scale(screen.surface.get(), scaling.bufferScale);
        wl_surface_attach(screen.surface.get(), screen.ownBuffer->Buffer(), 0, 0);
        screen.partBuffer.reset();
        DamageBuffer(screen, {0, 0, widthPx, heightPx});
        screen.frame.reset();
        screen.damage = {};
        wl_surface_commit(screen.surface.get());
    }

    // The surface shows a buffer over its part of the form's memory: nothing is copied, and
    // the compositor needs no cropping (some software renderers ignore a viewport's source
    // offset). A viewport maps it onto the surface's logical size; without one, the output's
    // whole-number scale is the best there is.
    void ShowFormPart(Screen& screen) {
        const MonitorRect& part = screen.role.part;
        screen.ownBuffer.reset();
        screen.partBuffer.reset(formBuffer_->MakePartBuffer(part.x, part.y, part.width, part.height));
        if (screen.viewport) {
            const wl_fixed_t unset = wl_fixed_from_int(-1);
            wp_viewport_set_source(screen.viewport.get(), unset, unset, unset, unset);
            wp_viewport_set_destination(screen.viewport.get(), screen.logicalWidth, screen.logicalHeight);
        }
        wl_surface_set_buffer_scale(screen.surface.get(), screen.viewport ? 1 : std::max(screen.output->scale, 1));
        wl_surface_attach(screen.surface.get(), screen.partBuffer.get(), 0, 0);
        screen.frame.reset();
        screen.damage = screen.Part();
        ShowDamage(screen);
    }

    // Commits what changed on the screen's part and asks to hear when the compositor wants
    // the next picture: nothing more is committed there until then.
    void ShowDamage(Screen& screen, std::span<const plat::RECT> presented = {}) {
        const plat::RECT held = std::exchange(screen.damage, plat::RECT{});
        if (IsEmptyRect(held) && presented.empty()) return;
        const MonitorRect& part = screen.role.part;
        auto damage = [&](const plat::RECT& r) {
            DamageBuffer(screen, {r.left - part.x, r.top - part.y, r.right - part.x, r.bottom - part.y});
        };
        if (!IsEmptyRect(held)) damage(held);
        for (const plat::RECT& r : presented) damage(r);
        screen.frame.reset(wl_surface_frame(screen.surface.get()));
        screen.frameAsked = std::chrono::steady_clock::now();
        // The screen owns its callback, so the callback never outlives it. What was
        // presented meanwhile is committed once the events in hand are handled.
        static const wl_callback_listener listener{
            .done = [](void* data, wl_callback*, std::uint32_t) { static_cast<Screen*>(data)->frame.reset(); },
        };
        wl_callback_add_listener(screen.frame.get(), &listener, &screen);
        wl_surface_commit(screen.surface.get());
    }

    void ShowHeldDamage() {
        for (auto& screen : screens_)
            if (screen->ReadyForPicture() && !IsEmptyRect(screen->damage)) ShowDamage(*screen);
    }

    static void Acknowledge(Screen& screen) {
        if (screen.layer) zwlr_layer_surface_v1_ack_configure(screen.layer.get(), screen.serial);
        if (screen.xdgSurface) xdg_surface_ack_configure(screen.xdgSurface.get(), screen.serial);
        screen.ackPending = false;
    }

    void DamageBuffer(Screen& screen, const plat::RECT& r) const {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(compositor_.get())) >= 4)
            wl_surface_damage_buffer(screen.surface.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
        else
            wl_surface_damage(screen.surface.get(), 0, 0, INT32_MAX, INT32_MAX);
    }

    // ------------------------------------------------------------ input

    void ListenToSeat() {
        static const wl_seat_listener listener{
            .capabilities = [](void* data, wl_seat*,
                               std::uint32_t capabilities) { static_cast<WaylandDisplay*>(data)->OnSeat(capabilities); },
            .name = [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(seat_.get(), &listener, this);
    }

    void OnSeat(std::uint32_t capabilities) {
        const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
        const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (hasPointer && !pointer_) {
            pointer_.reset(wl_seat_get_pointer(seat_.get()));
            ListenToPointer();
        } else if (!hasPointer) {
            pointer_.reset();
            pointerScreen_ = nullptr;
        }
        if (hasKeyboard && !keyboard_) {
            keyboard_.reset(wl_seat_get_keyboard(seat_.get()));
            ListenToKeyboard();
        } else if (!hasKeyboard) {
            keyboard_.reset();
        }
    }

    Screen* ScreenOf(const wl_surface* surface) {
        for (auto& screen : screens_)
            if (screen->surface.get() == surface) return screen.get();
        return nullptr;
    }

    Screen* ScreenOf(const Output* output) {
        for (auto& screen : screens_)
            if (screen->output == output) return screen.get();
        return nullptr;
    }

    void ListenToPointer() {
        static const wl_pointer_listener listener{
            .enter = [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                        wl_fixed_t y) { static_cast<WaylandDisplay*>(data)->OnPointerEnter(serial, surface, x, y); },
            .leave = [](void* data, wl_pointer*, std::uint32_t,
                        wl_surface*) { static_cast<WaylandDisplay*>(data)->pointerScreen_ = nullptr; },
            .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x,
                         wl_fixed_t y) { static_cast<WaylandDisplay*>(data)->OnPointerMotion(x, y); },
            .button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                         std::uint32_t state) { static_cast<WaylandDisplay*>(data)->OnPointerButton(button, state); },
            .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
            .frame = [](void*, wl_pointer*) {},
            .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
            .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
            .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
            .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        };
        wl_pointer_add_listener(pointer_.get(), &listener, this);
    }

    // Entering is no movement: a surface that appears under a still pointer does not start
    // the saver's movement count.
    void OnPointerEnter(std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        pointerScreen_ = ScreenOf(surface);
        enterSerial_ = serial;
        SetPointerPosition(x, y);
        ApplyPointer();
    }

    void OnPointerMotion(wl_fixed_t x, wl_fixed_t y) {
        if (!pointerScreen_) return;
        SetPointerPosition(x, y);
        Push(InputEvent::Kind::MouseMove, buttonsHeld_);
    }

    void OnPointerButton(std::uint32_t linuxButton, std::uint32_t state) {
        const int button = ButtonCodeOf(linuxButton);
        if (!button || !pointerScreen_) return;
        const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
        buttonsHeld_ = down ? buttonsHeld_ | button : buttonsHeld_ & ~button;
        Push(down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, button);
    }

    // Surface coordinates are logical; the forms count the form's pixels, and a black
    // screen its own.
    void SetPointerPosition(wl_fixed_t x, wl_fixed_t y) {
        if (!pointerScreen_) return;
        const Screen& s = *pointerScreen_;
        auto toPixels = [](wl_fixed_t logical, int logicalSize, int pixelSize) {
            return static_cast<int>(wl_fixed_to_double(logical) * pixelSize / std::max(logicalSize, 1));
        };
        if (!s.role.black) {
            pointerX_ = s.role.part.x + toPixels(x, s.logicalWidth, s.role.part.width);
            pointerY_ = s.role.part.y + toPixels(y, s.logicalHeight, s.role.part.height);
            return;
        }
        const Scaling scaling = ScalingOf(s, viewporter_ != nullptr);
        pointerX_ = toPixels(x, s.logicalWidth, scaling.widthPx);
        pointerY_ = toPixels(y, s.logicalHeight, scaling.heightPx);
    }

    void Push(InputEvent::Kind kind, int button) {
        InputEvent event;
        event.kind = kind;
        event.button = button;
        event.shift = keyboard_ && keys_.state ? keys_.Shift() : 0;
        event.x = pointerX_;
        event.y = pointerY_;
        event.monitor = pointerScreen_ && pointerScreen_->role.black ? pointerScreen_->role.blackMonitor : 0;
        pending_.push_back(event);
    }

    void ApplyPointer() {
        if (pointer_ && pointerScreen_ && !pointerVisible_) wl_pointer_set_cursor(pointer_.get(), enterSerial_, nullptr, 0, 0);
    }

    void ListenToKeyboard() {
        static const wl_keyboard_listener listener{
            .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
                if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
                    static_cast<WaylandDisplay*>(data)->keys_.Load(fd, size);
                else
                    UniqueFd ignored(fd);
            },
            .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
            .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                      std::uint32_t state) { static_cast<WaylandDisplay*>(data)->OnKey(key, state); },
            .modifiers = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                            std::uint32_t locked, std::uint32_t group) {
                auto& keys = static_cast<WaylandDisplay*>(data)->keys_;
                if (keys.state) xkb_state_update_mask(keys.state.get(), depressed, latched, locked, 0, 0, group);
            },
            .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
        };
        wl_keyboard_add_listener(keyboard_.get(), &listener, this);
    }

    // Wayland key numbers are the kernel's; XKB's are 8 more.
    void OnKey(std::uint32_t key, std::uint32_t state) {
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !keys_.state) return;
        const xkb_keycode_t code = key + 8;
        const int shift = keys_.Shift();
        pending_.push_back(InputEvent{InputEvent::Kind::KeyDown, KeyCodeOfKeysym(keys_.BaseSymbol(code)), shift});
        if (const int ch = CharCodeOf(xkb_state_key_get_utf32(keys_.state.get(), code)))
            pending_.push_back(InputEvent{InputEvent::Kind::KeyPress, ch, shift});
    }

    // ------------------------------------------------------------ the connection

    // Reads and handles what the compositor sent, waiting up to timeoutMs for it. Throws
    // when the compositor is gone, since nothing can be shown any more.
    void Pump(int timeoutMs) {
        if (lost_) throw std::runtime_error(LostMessage());
        wl_display* d = connection_.get();
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) Lose();
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            Lose();
        }
        pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {wake_[0].Get(), POLLIN, 0}};
        const int ready = poll(fds, wake_[0].Get() >= 0 ? 2 : 1, timeoutMs);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(d) < 0) Lose();
        } else {
            wl_display_cancel_read(d);
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char drained[64];
            while (read(wake_[0].Get(), drained, sizeof drained) > 0) {
            }
        }
        if (wl_display_dispatch_pending(d) < 0) Lose();
        AfterEvents();
    }

    [[noreturn]] void Lose() {
        lost_ = true;
        throw std::runtime_error(LostMessage());
    }

    // Outputs that came, went or changed are covered again before anything is drawn for
    // them; the forms hear of it through the event.
    void AfterEvents() {
        DropClosedScreens();
        DescribeOutputs();
        if (Replan()) pending_.push_back(InputEvent{InputEvent::Kind::MonitorsChanged});
        LayOutScreens();
        ShowHeldDamage();
        FollowPower();
        wl_display_flush(connection_.get());
    }

    // Wayland tells a client nothing of an output's power; a compositor that asks for no
    // picture on any of the form's outputs has them off or hidden, and the forms hear that
    // the monitors are off, so that nothing is composed for nobody. The first picture asked
    // for again is the monitors on.
    void FollowPower() {
        const auto now = std::chrono::steady_clock::now();
        bool showing = false, allOff = true;
        for (const auto& screen : screens_) {
            if (screen->role.black || screen->closed || !screen->laidOut) continue;
            showing = true;
            allOff = allOff && screen->Off(now);
        }
        const bool off = showing && allOff;
        if (off == monitorsOff_) return;
        monitorsOff_ = off;
        InputEvent power{InputEvent::Kind::DisplayPower};
        power.x = off ? 0 : 1;
        pending_.push_back(power);
    }

    // Declared in the order they can go: the last one first.
    Owned<wl_display, wl_display_disconnect> connection_;
    Owned<wl_registry, wl_registry_destroy> registry_;
    Owned<wl_compositor, wl_compositor_destroy> compositor_;
    Owned<wl_shm, wl_shm_destroy> shm_;
    Owned<wl_seat, wl_seat_destroy> seat_;
    Owned<zwlr_layer_shell_v1, zwlr_layer_shell_v1_destroy> layerShell_;
    Owned<xdg_wm_base, xdg_wm_base_destroy> wmBase_;
    Owned<zwp_idle_inhibit_manager_v1, zwp_idle_inhibit_manager_v1_destroy> idleInhibitManager_;
    Owned<wp_viewporter, wp_viewporter_destroy> viewporter_;
    Owned<wp_fractional_scale_manager_v1, wp_fractional_scale_manager_v1_destroy> fractionalScaleManager_;
    Owned<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgOutputManager_;
    std::vector<std::unique_ptr<Output>> outputs_;
    Owned<wl_pointer, wl_pointer_destroy> pointer_;
    Owned<wl_keyboard, wl_keyboard_destroy> keyboard_;
    Keyboard keys_;
    // Interrupt's pipe: read end, write end (both -1 where it could not be made).
    std::array<UniqueFd, 2> wake_ = MakeWakePipe();
    std::unique_ptr<ShmBuffer> formBuffer_;
    std::vector<std::unique_ptr<Screen>> screens_;

    std::string title_;
    SaverCoverPlan plan_;
    std::vector<MonitorRect> monitors_;        // as the plan was last asked about them
    std::vector<std::uint32_t> plannedOutputs_;  // their registry names, in the same order
    Screen* pointerScreen_ = nullptr;
    std::uint32_t enterSerial_ = 0;
    int pointerX_ = 0, pointerY_ = 0;
    int buttonsHeld_ = 0;
    bool pointerVisible_ = true;
    int generation_ = 0;
    bool lost_ = false;
    bool quitSent_ = false;
    bool monitorsOff_ = false;  // as last told to the forms
    std::deque<InputEvent> pending_;
};

}  // namespace

std::unique_ptr<Display> OpenWaylandDisplay(const std::string& title, const SaverCoverPlan& plan) {
    wl_display* connection = wl_display_connect(nullptr);
    if (!connection) return nullptr;
    return std::make_unique<WaylandDisplay>(connection, title, plan);
}

}  // namespace hs
