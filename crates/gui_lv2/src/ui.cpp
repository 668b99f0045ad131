/*
 * Implements the plug-in's LV2 UI. The first `lv2ui_descriptor` call stores the registry in the
 * process-wide `Module` and fills the descriptor. The host then calls `instantiate`, which finds
 * the channel count from the variant whose URI matches and builds the UI's own parameter set and
 * port list. It also maps each parameter to its channel-0 control port and opens an `EditorView`
 * in the host's parent window. Afterwards, editor gestures send control inputs through
 * `write_function`, `port_event` copies host values into the parameters, and `idle` drives the
 * view until `cleanup` deletes the instance.
 */
#include "loom/gui_lv2/ui.hpp"

#include "loom/gui/editor_view.hpp"
#include "loom/lv2/ports.hpp"
#include "loom/lv2/registry.hpp"
#include "loom/lv2/turtle.hpp"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom::gui_lv2 {

namespace {

// The module's one UI: its registry and descriptor, set up by the first `lv2ui_descriptor` call.
struct Module {
    // Setup happens once even when several threads call `lv2ui_descriptor`; a later call with
    // another registry leaves the first one in place.
    std::once_flag once;
    const UiRegistry* registry = nullptr;
    // Holds the string that `raw.URI` points into, so it must live as long as `raw`, which the
    // static `Module` ensures.
    std::string uri;
    LV2UI_Descriptor raw = {};
};

Module& module() {
    static Module m;
    return m;
}

// One per `instantiate`, owned through the returned handle until `cleanup`; `params` are the UI's
// own values, not the running plug-in's.
struct Ui {
    explicit Ui(ParamSet set) : params(std::move(set)) {}
    ParamSet params;
    std::vector<lv2::Port> ports;                      // the variant's ports
    std::vector<std::uint32_t> port_of;                // parameter index to its control port (channel 0)
    std::vector<std::vector<std::uint32_t>> inputs_of; // parameter index to its control inputs, every channel
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    std::optional<gui::EditorView> view;

    // Only control ports pass, so `port_event` ignores audio and latency ports and any index past
    // the last port.
    const lv2::Port* control(std::uint32_t port) const {
        if (port >= ports.size()) return nullptr;
        const lv2::Port& p = ports[port];
        return p.kind == lv2::PortKind::ControlIn || p.kind == lv2::PortKind::ControlOut ? &p : nullptr;
    }
};

const LV2_Feature* feature(const LV2_Feature* const* features, std::string_view uri) {
    // Walks the null-terminated feature array; a null array yields null.
    for (; features && *features; ++features)
        if ((*features)->URI && uri == (*features)->URI) return *features;
    return nullptr;
}

// The host's scale factor (`ui:scaleFactor` among the options, with the URID map to read them);
// 1 when it gives none, or one out of range.
float scale_factor(const LV2_Feature* const* features) {
    const LV2_Feature* options = feature(features, LV2_OPTIONS__options);
    const LV2_Feature* map = feature(features, LV2_URID__map);
    if (!options || !options->data || !map || !map->data) return 1.0f;
    const auto* urid = static_cast<const LV2_URID_Map*>(map->data);
    const LV2_URID key = urid->map(urid->handle, LV2_UI__scaleFactor);
    const LV2_URID float_type = urid->map(urid->handle, LV2_ATOM__Float);
    // The option list ends at an entry whose key is 0 and whose value is null. A float of 2.0
    // gives a scale of 2, while 10.0 or 0.25 gives 1.
    for (const auto* o = static_cast<const LV2_Options_Option*>(options->data); o->key != 0 || o->value; ++o) {
        if (o->key != key || o->type != float_type || o->size != sizeof(float) || !o->value) continue;
        float scale;
        std::memcpy(&scale, o->value, sizeof scale);
        return scale >= 0.5f && scale <= 8.0f ? scale : 1.0f;
    }
    return 1.0f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* plugin_uri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const UiRegistry* registry = module().registry;
    const LV2_Feature* parent = feature(features, LV2_UI__parent);
    // Without a parent window there is nowhere to embed the editor, so the host gets no UI.
    if (!registry || !plugin_uri || !write || !widget || !parent) return nullptr;
    std::optional<std::uint32_t> channels;
    for (const lv2::Variant& v : lv2::variants(registry->identity, registry->layout()))
        if (v.uri == plugin_uri) channels = v.channels;
    // A plug-in URI that matches no variant of this identity has no channel count, so no UI is
    // made.
    if (!channels) return nullptr;

    // A fresh object from the registry supplies only the parameter table.
    auto ui = std::make_unique<Ui>(registry->make()->params());
    ui->ports = lv2::ports(ui->params, *channels);
    // UINT32_MAX marks a parameter with no channel-0 control port; the gesture handlers check it
    // before touching or writing.
    ui->port_of.assign(ui->params.size(), UINT32_MAX);
    ui->inputs_of.resize(ui->params.size());
    for (const lv2::Port& p : ui->ports) {
        if ((p.kind == lv2::PortKind::ControlIn || p.kind == lv2::PortKind::ControlOut) && p.address.channel == 0)
            ui->port_of[p.address.index] = p.index;
        if (p.kind == lv2::PortKind::ControlIn) ui->inputs_of[p.address.index].push_back(p.index);
    }
    ui->write = write;
    ui->controller = controller;
    if (const LV2_Feature* touch = feature(features, LV2_UI__touch))
        ui->touch = static_cast<const LV2UI_Touch*>(touch->data);

    // The handlers capture the plain pointer; the view lives inside this `Ui`, so they cannot
    // outlive it.
    Ui* raw = ui.get();
    gui::Gestures gestures{.begin =
                               [raw](std::size_t i) {
                                   if (raw->touch && raw->port_of[i] != UINT32_MAX)
                                       raw->touch->touch(raw->touch->handle, raw->port_of[i], true);
                               },
                           .perform =
                               [raw](std::size_t i, float value) {
                                   // The value is read back with `get()`, so the host receives
                                   // what the parameter holds after `set`. Output ports (meters)
                                   // are never written.
                                   raw->params.at(i).set(value);
                                   const std::uint32_t port = raw->port_of[i];
                                   if (port == UINT32_MAX || raw->ports[port].kind != lv2::PortKind::ControlIn) return;
                                   // For the enabled port, a bypass value of 1 becomes a port
                                   // value of 0.
                                   const float port_value =
                                       lv2::to_port(raw->ports[port].role, raw->params.at(i).get());
                                   raw->write(raw->controller, port, sizeof(float), 0, &port_value);
                               },
                           .end =
                               [raw](std::size_t i) {
                                   if (raw->touch && raw->port_of[i] != UINT32_MAX)
                                       raw->touch->touch(raw->touch->handle, raw->port_of[i], false);
                               }};
    ui->view.emplace(ui->params, registry->editor, std::move(gestures));
    const float scale = scale_factor(features);
    // On failure the `unique_ptr` destroys the `Ui` and the host gets null.
    if (!ui->view->open(reinterpret_cast<std::uintptr_t>(parent->data), scale)) return nullptr;
    if (const LV2_Feature* resize = feature(features, LV2_UI__resize)) {
        const auto* r = static_cast<const LV2UI_Resize*>(resize->data);
        // Asks the host for the editor's size at the same scale it opened with.
        if (r && r->ui_resize)
            r->ui_resize(r->handle, static_cast<int>(ui->view->width(scale)),
                         static_cast<int>(ui->view->height(scale)));
    }
    *widget = reinterpret_cast<LV2UI_Widget>(ui->view->handle());
    // Ownership passes to the host; `cleanup` deletes it.
    return ui.release();
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

void port_event(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    auto* ui = static_cast<Ui*>(handle);
    const lv2::Port* p = ui ? ui->control(port) : nullptr;
    // Only format 0 (a plain float) is read.
    if (!p || format != 0 || size != sizeof(float) || !buffer) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    // Sets the port's own channel; for example, an enabled port value of 0 becomes bypass 1.
    ui->params.at(p->address.index).set_ch(p->address.channel, lv2::to_param(p->role, value));
}

int idle(LV2UI_Handle handle) {
    auto* ui = static_cast<Ui*>(handle);
    if (!ui) return 1;
    ui->view->idle();
    // A nonzero result tells the host the editor has closed.
    return ui->view->is_open() ? 0 : 1;
}

const LV2UI_Idle_Interface IDLE = {idle};

const void* extension_data(const char* uri) {
    // The idle interface is the only extension offered.
    if (uri && std::string_view(uri) == LV2_UI__idleInterface) return &IDLE;
    return nullptr;
}

} // namespace

const LV2UI_Descriptor* descriptor(const UiRegistry& registry, std::uint32_t index) noexcept {
    // The module holds a single UI, at index 0.
    if (index != 0) return nullptr;
    Module& m = module();
    std::call_once(m.once, [&] {
        m.registry = &registry;
        m.uri = lv2::ui_uri(registry.identity);
        m.raw = {m.uri.c_str(), instantiate, cleanup, port_event, extension_data};
    });
    return &m.raw;
}

} // namespace loom::gui_lv2
