// The saver on a Wayland compositor: a surface over every output, the form's picture on the
// first and black on the others, drawn by the processor into shared memory.
//
// Where the compositor offers the layer shell (wlroots compositors, KDE) the surfaces sit in
// its overlay layer, above panels and windows, and the form's surface takes the keyboard for
// itself; elsewhere (GNOME) they are full-screen toplevel windows. Either way the compositor
// answers with each surface's size in its own logical units, and the picture is drawn at the
// output's real pixel size and shown through a viewport, so a scaled output never stretches
// it: without a viewport, the output's whole-number scale is the best there is.
#include "host_services/display/wayland/wayland_display.h"

#include <poll.h>
#include <sys/mman.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "host_services/display/wayland/keys.h"
#include "host_services/display/wayland/scaling.h"
#include "host_services/display/wayland/shm_buffer.h"
#include "host_services/display/wayland/unique_fd.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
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
// Configure events answer the first commit within one round trip; a few more allow for
// compositors that first ask the shell or the outputs.
constexpr int kConfigureRoundTrips = 5;

template <typename T>
T* Bind(wl_registry& registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(&registry, name, &interface, std::min(offered, wanted)));
}

struct Output {
    Owned<wl_output, wl_output_destroy> proxy;
    int scale = 1;
    int modeWidthPx = 0, modeHeightPx = 0;
    bool sideways = false;  // turned a quarter: the mode's width runs up the surface
    int generation = 0;     // counts the changes the compositor has finished telling

    // The pixels the output shows, as its surfaces see them; 0 x 0 when no mode was told.
    int WidthPx() const { return sideways ? modeHeightPx : modeWidthPx; }
    int HeightPx() const { return sideways ? modeWidthPx : modeHeightPx; }
};

void ListenToOutput(Output& output) {
    static const wl_output_listener listener{
        .geometry = [](void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       const char*, const char*,
                       std::int32_t transform) { static_cast<Output*>(data)->sideways = (transform & 1) != 0; },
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

// One surface over one output, with what the compositor asked of it.
struct Screen {
    Output* output = nullptr;  // nullptr: wherever the compositor puts it
    int monitor = 0;
    Owned<wl_surface, wl_surface_destroy> surface;
    Owned<xdg_surface, xdg_surface_destroy> xdgSurface;
    Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
    Owned<zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy> layer;
    Owned<wp_viewport, wp_viewport_destroy> viewport;
    Owned<wp_fractional_scale_v1, wp_fractional_scale_v1_destroy> fractionalScale;
    std::unique_ptr<ShmBuffer> buffer;

    int logicalWidth = 0, logicalHeight = 0;
    std::uint32_t serial = 0;
    bool ackPending = false;
    bool configured = false;
    bool laidOut = false;
    bool closed = false;
    int preferredScale = 0;  // 120ths; 0 until the compositor tells one
    int outputGeneration = -1;

    bool NeedsLayout() const {
        return configured && !closed && (!laidOut || ackPending || (output && output->generation != outputGeneration));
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
    WaylandDisplay(wl_display* connection, const std::string& title) : connection_(connection) {
        registry_.reset(wl_display_get_registry(connection_.get()));
        ListenToRegistry();
        RoundTrip();  // the globals
        RoundTrip();  // the outputs' modes and scales
        if (!compositor_ || !shm_ || (!layerShell_ && !wmBase_))
            throw std::runtime_error("the Wayland compositor offers no way to show a full-screen surface");
        MakeScreens(title);
        AwaitFirstConfigure();
        LayOutScreens();
        if (idleInhibitManager_)
            inhibitor_.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(idleInhibitManager_.get(), Main().surface.get()));
        wl_display_flush(connection_.get());
    }

    int WidthPx() const override { return Main().buffer->WidthPx(); }
    int HeightPx() const override { return Main().buffer->HeightPx(); }
    void* Pixels() override { return Main().buffer->Pixels(); }
    int PitchBytes() const override { return Main().buffer->PitchBytes(); }
    int SurfaceGeneration() const override { return generation_; }

    void Present(const plat::RECT& area) override {
        const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
        const int right = std::min<int>(area.right, WidthPx()), bottom = std::min<int>(area.bottom, HeightPx());
        if (right <= left || bottom <= top || lost_) return;
        Screen& main = Main();
        wl_surface_attach(main.surface.get(), main.buffer->Buffer(), 0, 0);
        DamageBuffer(main, left, top, right - left, bottom - top);
        wl_surface_commit(main.surface.get());
        // A compositor gone is noticed where input is read, which reports it.
        wl_display_flush(connection_.get());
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

    void SetPointerVisible(bool visible) override {
        pointerVisible_ = visible;
        ApplyPointer();
    }
    bool PointerVisible() const override { return pointerVisible_; }

    void SetTitle(const std::string& title) override {
        if (Main().toplevel) xdg_toplevel_set_title(Main().toplevel.get(), title.c_str());
    }

    // The saver shows no dialogs of its own on Wayland; what it would say goes to stderr.
    int ShowMessageBox(const std::string& prompt, int, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
        return 1;
    }

private:
    Screen& Main() { return *screens_.front(); }
    const Screen& Main() const { return *screens_.front(); }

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
            .global_remove = [](void*, wl_registry*, std::uint32_t) {},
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
            output->proxy.reset(Bind<wl_output>(registry, name, wl_output_interface, version, 2));
            ListenToOutput(*output);
            outputs_.push_back(std::move(output));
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

    void ListenToShell() {
        static const xdg_wm_base_listener listener{
            .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
        };
        xdg_wm_base_add_listener(wmBase_.get(), &listener, this);
    }

    // ------------------------------------------------------------ surfaces

    // The form goes on the first output the compositor lists, which is the one it set up
    // first; the others are blacked out. Without outputs yet, one surface goes wherever the
    // compositor puts it.
    void MakeScreens(const std::string& title) {
        const std::size_t count = std::max<std::size_t>(outputs_.size(), 1);
        for (std::size_t i = 0; i < count; ++i) {
            auto screen = std::make_unique<Screen>();
            screen->output = i < outputs_.size() ? outputs_[i].get() : nullptr;
            screen->monitor = static_cast<int>(i);
            screen->surface.reset(wl_compositor_create_surface(compositor_.get()));
            if (viewporter_) screen->viewport.reset(wp_viewporter_get_viewport(viewporter_.get(), screen->surface.get()));
            if (fractionalScaleManager_ && viewporter_) ListenToFractionalScale(*screen);
            if (layerShell_)
                MakeLayerSurface(*screen, i == 0);
            else
                MakeToplevel(*screen, i == 0 ? title : std::string());
            wl_surface_commit(screen->surface.get());
            screens_.push_back(std::move(screen));
        }
    }

    void MakeLayerSurface(Screen& screen, bool takesKeyboard) {
        screen.layer.reset(zwlr_layer_shell_v1_get_layer_surface(
            layerShell_.get(), screen.surface.get(), screen.output ? screen.output->proxy.get() : nullptr,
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
        xdg_toplevel_set_fullscreen(screen.toplevel.get(), screen.output ? screen.output->proxy.get() : nullptr);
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
            .close = [](void* data, xdg_toplevel*) { static_cast<Screen*>(data)->closed = true; },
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

    void AwaitFirstConfigure() {
        for (int i = 0; i < kConfigureRoundTrips && !Main().configured && !Main().closed; ++i) RoundTrip();
        if (!Main().configured) throw std::runtime_error("the Wayland compositor did not place the saver's surface");
    }

    // A toplevel the compositor left to size itself (0 x 0) takes its output's size.
    void SizeUntoldSurface(Screen& screen) const {
        if (screen.logicalWidth > 0 && screen.logicalHeight > 0) return;
        const Output* o = screen.output;
        const int scale = o ? std::max(o->scale, 1) : 1;
        screen.logicalWidth = o && o->WidthPx() > 0 ? o->WidthPx() / scale : 1024;
        screen.logicalHeight = o && o->HeightPx() > 0 ? o->HeightPx() / scale : 768;
    }

    void LayOutScreens() {
        for (auto& screen : screens_)
            if (screen->NeedsLayout()) LayOut(*screen, screen.get() == &Main());
    }

    // Acknowledges the compositor's last request and shows a buffer of the size it asks for:
    // the form's picture (a new, black one when the size changed, which the forms are told to
    // repaint) or black.
    void LayOut(Screen& screen, bool isMain) {
        SizeUntoldSurface(screen);
        if (screen.ackPending) Acknowledge(screen);
        const Scaling scaling = ScalingOf(screen, viewporter_ != nullptr);
        // Black needs one pixel where a viewport can stretch it.
        const int widthPx = isMain || !screen.viewport ? scaling.widthPx : 1;
        const int heightPx = isMain || !screen.viewport ? scaling.heightPx : 1;
        if (!screen.buffer || screen.buffer->WidthPx() != widthPx || screen.buffer->HeightPx() != heightPx) {
            screen.buffer = std::make_unique<ShmBuffer>(*shm_, widthPx, heightPx);
            if (isMain && screen.laidOut) {
                ++generation_;
                pending_.push_back(InputEvent{InputEvent::Kind::Expose});
            }
        }
        if (screen.viewport) wp_viewport_set_destination(screen.viewport.get(), screen.logicalWidth, screen.logicalHeight);
        wl_surface_set_buffer_scale(screen.surface.get(), scaling.bufferScale);
        wl_surface_attach(screen.surface.get(), screen.buffer->Buffer(), 0, 0);
        DamageBuffer(screen, 0, 0, widthPx, heightPx);
        wl_surface_commit(screen.surface.get());
        screen.laidOut = true;
        screen.outputGeneration = screen.output ? screen.output->generation : 0;
    }

    static void Acknowledge(Screen& screen) {
        if (screen.layer) zwlr_layer_surface_v1_ack_configure(screen.layer.get(), screen.serial);
        if (screen.xdgSurface) xdg_surface_ack_configure(screen.xdgSurface.get(), screen.serial);
        screen.ackPending = false;
    }

    void DamageBuffer(Screen& screen, int x, int y, int width, int height) const {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(compositor_.get())) >= 4)
            wl_surface_damage_buffer(screen.surface.get(), x, y, width, height);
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

    // Surface coordinates are logical; the forms count the buffer's pixels.
    void SetPointerPosition(wl_fixed_t x, wl_fixed_t y) {
        if (!pointerScreen_ || !pointerScreen_->buffer) return;
        const Screen& s = *pointerScreen_;
        auto toPixels = [](wl_fixed_t logical, int logicalSize, int pixelSize) {
            return static_cast<int>(wl_fixed_to_double(logical) * pixelSize / std::max(logicalSize, 1));
        };
        const bool pictured = &s == &Main();
        const Scaling scaling = ScalingOf(s, viewporter_ != nullptr);
        pointerX_ = toPixels(x, s.logicalWidth, pictured ? s.buffer->WidthPx() : scaling.widthPx);
        pointerY_ = toPixels(y, s.logicalHeight, pictured ? s.buffer->HeightPx() : scaling.heightPx);
    }

    void Push(InputEvent::Kind kind, int button) {
        InputEvent event;
        event.kind = kind;
        event.button = button;
        event.shift = keyboard_ && keys_.state ? keys_.Shift() : 0;
        event.x = pointerX_;
        event.y = pointerY_;
        event.monitor = pointerScreen_ ? pointerScreen_->monitor : 0;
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
        pollfd fd{wl_display_get_fd(d), POLLIN, 0};
        const int ready = poll(&fd, 1, timeoutMs);
        if (ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wl_display_read_events(d) < 0) Lose();
        } else {
            wl_display_cancel_read(d);
        }
        if (wl_display_dispatch_pending(d) < 0) Lose();
        AfterEvents();
    }

    [[noreturn]] void Lose() {
        lost_ = true;
        throw std::runtime_error(LostMessage());
    }

    void AfterEvents() {
        LayOutScreens();
        if (Main().closed && !quitSent_) {
            quitSent_ = true;
            pending_.push_back(InputEvent{InputEvent::Kind::Quit});
        }
        wl_display_flush(connection_.get());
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
    std::vector<std::unique_ptr<Output>> outputs_;
    Owned<wl_pointer, wl_pointer_destroy> pointer_;
    Owned<wl_keyboard, wl_keyboard_destroy> keyboard_;
    Keyboard keys_;
    std::vector<std::unique_ptr<Screen>> screens_;
    Owned<zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy> inhibitor_;

    Screen* pointerScreen_ = nullptr;
    std::uint32_t enterSerial_ = 0;
    int pointerX_ = 0, pointerY_ = 0;
    int buttonsHeld_ = 0;
    bool pointerVisible_ = true;
    int generation_ = 0;
    bool lost_ = false;
    bool quitSent_ = false;
    std::deque<InputEvent> pending_;
};

}  // namespace

std::unique_ptr<Display> OpenWaylandDisplay(const std::string& title) {
    wl_display* connection = wl_display_connect(nullptr);
    if (!connection) return nullptr;
    return std::make_unique<WaylandDisplay>(connection, title);
}

}  // namespace hs
