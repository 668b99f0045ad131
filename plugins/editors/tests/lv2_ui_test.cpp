// Kiln's LV2 UI in an LV2 host of our own on the private Xvfb: the plug-in module and the UI
// module loaded from the bundle as a host loads them, the UI opened in the host's window, a
// knob dragged with XTest reaching the host's control port (with touch around it) and the
// audio, a value the host sets coming back through port_event, and the UI opened and closed
// again and again.

#include "reference.hpp"
#include "xvfb.hpp"

#include "kiln/editor.hpp"
#include "kiln/kiln.hpp"
#include "loom/gui/editor.hpp"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loom::gui {
namespace {

// Control port indices of the plug-in. Ports 0 to 3 are the stereo audio inputs and outputs, so
// the controls start at 4 and Latency, the last, is 8.
constexpr std::uint32_t DRIVE = 4, MODE = 5, TONE = 6, ENABLED = 7, LATENCY = 8;

// Directory of the plug-in binary, with its trailing slash, passed as the bundle path. For example
// "/b/kiln.lv2/kiln.so" gives "/b/kiln.lv2/". With no slash, rfind gives npos, npos + 1 wraps to
// 0, and the result is empty.
std::string bundle_path() {
    std::string path = KILN_LV2_PATH;
    return path.substr(0, path.rfind('/') + 1);
}

struct Lv2Host {
    // Indexed by port number, so slots 0 to 3 (audio) are never read as controls. The start values
    // are Drive 6, Mode 0, Tone 8000, Enabled 1 and Latency 0.
    std::array<float, 9> controls{0, 0, 0, 0, 6, 0, 8000, 1, 0};
    std::vector<std::string> touches;
    std::vector<std::uint32_t> written; // ports the UI wrote, in order

    // The UI's write callback. It accepts only one float per call in format 0, the plain
    // control-port format, for a port inside the array. A failing ASSERT returns from this void
    // function early, so a bad write neither changes a control nor appears in `written`.
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                      const void* buffer) {
        auto* host = static_cast<Lv2Host*>(controller);
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(format, 0u);
        ASSERT_LT(port, host->controls.size());
        host->controls[port] = *static_cast<const float*>(buffer);
        host->written.push_back(port);
    }
    // Records each gesture as text such as "4 grabbed" or "4 let go", so a whole sequence can be
    // compared with one vector.
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        static_cast<Lv2Host*>(handle)->touches.push_back(std::to_string(port) + (grabbed ? " grabbed" : " let go"));
    }
};

class Lv2Ui : public ::testing::Test {
protected:
    // Each test starts from a freshly loaded UI module. Descriptor 0 must exist and descriptor 1
    // must not, so the module exports exactly one UI. That UI must give the idle interface and
    // must not give the show interface.
    void SetUp() override {
        if (!test::Xvfb::ready()) GTEST_FAIL() << "Xvfb did not start";
        ui_module = dlopen(KILN_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(ui_module, nullptr) << dlerror();
        auto get = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(ui_module, "lv2ui_descriptor"));
        ASSERT_NE(get, nullptr);
        ui = get(0);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(get(1), nullptr);
        EXPECT_STREQ(ui->URI, "https://velloran-labs.com/plugins/kiln#ui");
        idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        EXPECT_EQ(ui->extension_data(LV2_UI__showInterface), nullptr);
    }
    void TearDown() override {
        // Only the module is closed here; each test cleans up its own UI handles before this runs.
        if (ui_module) dlclose(ui_module);
    }

    // Instantiates with only the parent and touch features, so neither resize nor options is
    // offered on this path. The X window id travels in the feature's data pointer.
    LV2UI_Handle open(Lv2Host& host, test::HostWindow& parent, const char* plugin_uri, LV2UI_Widget* widget) {
        // The touch feature's data points at this fixture member rather than at a local, so it
        // stays valid after instantiate returns; the feature array itself only lasts for the call.
        touch = {&host, Lv2Host::touch};
        const LV2_Feature parent_feature{LV2_UI__parent, reinterpret_cast<void*>(parent.id())};
        const LV2_Feature touch_feature{LV2_UI__touch, &touch};
        const LV2_Feature* features[] = {&parent_feature, &touch_feature, nullptr};
        return ui->instantiate(ui, plugin_uri, bundle_path().c_str(), Lv2Host::write, &host, widget, features);
    }

    void* ui_module = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Touch touch{};
};

constexpr const char* KILN = "https://velloran-labs.com/plugins/kiln";

// Builds the picture the host window should show: a fresh parameter set with parameter 0 (Drive)
// and parameter 1 (Mode) set, drawn by the editor into a blank image whose size is the editor's
// width and height rounded up.
Image expected_editor(float drive, float mode) {
    const kiln::Kiln plugin;
    ParamSet params = plugin.params();
    params.at(0).set(drive);
    params.at(1).set(mode);
    auto font = Font::open();
    Editor editor(params, kiln::EDITOR, std::move(*font), {});
    Image image = Image::blank(static_cast<std::uint32_t>(std::ceil(editor.width())),
                               static_cast<std::uint32_t>(std::ceil(editor.height())));
    Raster raster(image);
    editor.draw(raster);
    return image;
}

// Both variants name the one UI; the UI is an X11 UI in kiln_ui.so that needs a parent window
// and the host's idle calls, and takes resize, touch and the options (the scale factor) when
// offered.
constexpr std::string_view MANIFEST = R"ttl(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<https://velloran-labs.com/plugins/kiln>
	a lv2:Plugin ;
	lv2:binary <kiln.so> ;
	rdfs:seeAlso <kiln.ttl> ;
	<http://lv2plug.in/ns/extensions/ui#ui> <https://velloran-labs.com/plugins/kiln#ui> .

<https://velloran-labs.com/plugins/kiln#mono>
	a lv2:Plugin ;
	lv2:binary <kiln.so> ;
	rdfs:seeAlso <kiln.ttl> ;
	<http://lv2plug.in/ns/extensions/ui#ui> <https://velloran-labs.com/plugins/kiln#ui> .

<https://velloran-labs.com/plugins/kiln#ui>
	a <http://lv2plug.in/ns/extensions/ui#X11UI> ;
	<http://lv2plug.in/ns/extensions/ui#binary> <kiln_ui.so> ;
	lv2:requiredFeature <http://lv2plug.in/ns/extensions/ui#parent> , <http://lv2plug.in/ns/extensions/ui#idleInterface> ;
	lv2:optionalFeature <http://lv2plug.in/ns/extensions/ui#resize> , <http://lv2plug.in/ns/extensions/ui#touch> , <http://lv2plug.in/ns/ext/options#options> , <http://lv2plug.in/ns/ext/urid#map> ;
	lv2:extensionData <http://lv2plug.in/ns/extensions/ui#idleInterface> .
)ttl";

// The manifest in the bundle must equal MANIFEST byte for byte, whitespace included.
TEST(Lv2UiBundle, TheManifestOffersTheUi) { EXPECT_EQ(test::read_file(bundle_path() + "manifest.ttl"), MANIFEST); }

TEST_F(Lv2Ui, DragsReachTheHostAndTheAudioAndHostValuesComeBack) {
    const Image defaults = expected_editor(6, 0);
    test::HostWindow parent(static_cast<std::uint16_t>(defaults.width), static_cast<std::uint16_t>(defaults.height));
    Lv2Host host;
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = open(host, parent, KILN, &widget);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(widget, nullptr);
    // An idle result of 0 means the UI is still open; a nonzero result would report that it
    // closed.
    EXPECT_EQ(idle->idle(handle), 0);
    // The window contents, captured while idle keeps being called, are compared with the stored
    // reference image "kiln".
    EXPECT_TRUE(test::matches_reference(parent.shows(defaults, [&] { idle->idle(handle); }), "kiln"));

    // Drag Drive up by 50 px: a quarter of its range.
    const kiln::Kiln table;
    const Widget drive = lay_out(table.params(), kiln::EDITOR).widgets[0];
    // Grabs the Drive knob at its horizontal centre, 46 px below the top of its area.
    const int x = static_cast<int>(drive.area.x + drive.area.w / 2), y = static_cast<int>(drive.area.y + 46);
    parent.move_to(x, y);
    parent.press();
    // Five 10 px steps upward make 50 px. As a quarter of the range, that takes Drive from its
    // default 6 to 12, which is the value checked below, so the range spans 24.
    for (int step = 1; step <= 5; ++step) parent.move_to(x, y - step * 10);
    parent.release();
    // A timeout of -1 is passed while idle keeps running, until both touch records (grab and
    // release) have arrived.
    ASSERT_TRUE(test::pump(
        -1, [&] { idle->idle(handle); }, [&] { return host.touches.size() == 2; }));
    EXPECT_EQ(host.touches, (std::vector<std::string>{"4 grabbed", "4 let go"}));
    EXPECT_FLOAT_EQ(host.controls[DRIVE], 12.0f);
    // Every write during the drag went to Drive; no other port was touched.
    for (const std::uint32_t port : host.written) EXPECT_EQ(port, DRIVE);

    // The bypass button writes the enabled port inverted.
    const Widget bypass = lay_out(table.params(), kiln::EDITOR).widgets[3];
    parent.move_to(static_cast<int>(bypass.area.x + 38), static_cast<int>(bypass.area.y + 48));
    parent.press();
    parent.release();
    ASSERT_TRUE(test::pump(
        -1, [&] { idle->idle(handle); }, [&] { return host.controls[ENABLED] == 0.0f; }));

    // The audio follows the ports the UI wrote: bypassed, a steady 0.25 passes as it is; enabled
    // again, it comes out as tanh of 0.25 at +12 dB.
    void* dsp_module = dlopen(KILN_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dsp_module, nullptr) << dlerror();
    const auto* dsp = reinterpret_cast<LV2_Descriptor_Function>(dlsym(dsp_module, "lv2_descriptor"))(0);
    ASSERT_STREQ(dsp->URI, KILN);
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle plugin = dsp->instantiate(dsp, 48000.0, bundle_path().c_str(), none);
    ASSERT_NE(plugin, nullptr);
    std::vector<float> left(4800), right(4800);
    dsp->connect_port(plugin, 0, left.data());
    dsp->connect_port(plugin, 1, right.data());
    // The outputs (ports 2 and 3) share the input buffers, so processing happens in place.
    dsp->connect_port(plugin, 2, left.data());
    dsp->connect_port(plugin, 3, right.data());
    for (std::uint32_t port = DRIVE; port <= LATENCY; ++port) dsp->connect_port(plugin, port, &host.controls[port]);
    dsp->activate(plugin);
    // Each run refills the buffers, because the previous in-place run overwrote them.
    auto run = [&] {
        std::fill(left.begin(), left.end(), 0.25f);
        std::fill(right.begin(), right.end(), 0.25f);
        dsp->run(plugin, 4800);
    };
    run();
    // Bypassed, even the last of 4800 samples is exactly the input.
    EXPECT_EQ(left.back(), 0.25f);
    host.controls[ENABLED] = 1.0f;
    run();
    // +12 dB is a gain of 10^(12/20) ≈ 3.98. Then 0.25 × 3.98 ≈ 0.995, and tanh of that is ≈
    // 0.759, checked on the last sample, after any glide has settled.
    EXPECT_NEAR(left.back(), std::tanh(0.25 * std::pow(10.0, 12.0 / 20.0)), 1e-4);
    dsp->deactivate(plugin);
    dsp->cleanup(plugin);
    dlclose(dsp_module);

    // The host reports Hard and Enabled: the UI shows them at its next idle.
    const float hard = 1.0f, enabled = 1.0f, junk = 5.0f;
    // Host-side changes reach the UI only through port_event; the new picture appears at the next
    // idle call.
    ui->port_event(handle, MODE, sizeof(float), 0, &hard);
    ui->port_event(handle, ENABLED, sizeof(float), 0, &enabled);
    ui->port_event(handle, TONE, 3, 0, &junk);        // not a float: ignored
    // LATENCY + 5 is port 13, past the nine ports.
    ui->port_event(handle, LATENCY + 5, 4, 0, &junk); // no such port: ignored
    EXPECT_EQ(idle->idle(handle), 0);
    // Drive stays at 12 from the drag, while Mode is now 1 (Hard).
    const Image shown = expected_editor(12, 1);
    // Here the pixels are compared exactly with a freshly drawn editor, not with a stored
    // reference.
    EXPECT_EQ(parent.shows(shown, [&] { idle->idle(handle); }).pixels, shown.pixels);
    ui->cleanup(handle);
}

// The host's scale factor through the options: 2 opens the editor at twice the size, and the
// host is asked for that size.
TEST_F(Lv2Ui, OpensAtTheHostsScaleFactor) {
    std::vector<std::string> uris;
    // Assigns each new URI the id "position + 1", so 0, the invalid URID, is never handed out, and
    // mapping a URI again returns its earlier id. Here the scale factor maps to 1 and Float to 2.
    LV2_URID_Map map{&uris, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                         auto* list = static_cast<std::vector<std::string>*>(handle);
                         for (std::size_t i = 0; i < list->size(); ++i)
                             if ((*list)[i] == uri) return static_cast<LV2_URID>(i + 1);
                         list->push_back(uri);
                         return static_cast<LV2_URID>(list->size());
                     }};
    const float two = 2.0f;
    // The option list ends with an entry whose key is 0 and whose value is null.
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_UI__scaleFactor),
                                           sizeof(float), map.map(map.handle, LV2_ATOM__Float), &two},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    std::pair<int, int> asked{0, 0};
    // Records the size the UI requests and reports success with 0.
    LV2UI_Resize resize{&asked, [](LV2UI_Feature_Handle handle, int w, int h) {
                            *static_cast<std::pair<int, int>*>(handle) = {w, h};
                            return 0;
                        }};
    const Image expected = test::read_reference("kiln@2x");
    test::HostWindow parent(static_cast<std::uint16_t>(expected.width), static_cast<std::uint16_t>(expected.height));
    Lv2Host host;
    const LV2_Feature parent_feature{LV2_UI__parent, reinterpret_cast<void*>(parent.id())};
    const LV2_Feature map_feature{LV2_URID__map, &map};
    const LV2_Feature options_feature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature resize_feature{LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&parent_feature, &map_feature, &options_feature, &resize_feature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = ui->instantiate(ui, KILN, bundle_path().c_str(), Lv2Host::write, &host, &widget, features);
    ASSERT_NE(handle, nullptr);
    // A single idle call is made before the check, so the size request must have been sent by
    // then.
    idle->idle(handle);
    EXPECT_EQ(asked, (std::pair<int, int>{static_cast<int>(expected.width), static_cast<int>(expected.height)}));
    EXPECT_TRUE(test::matches_reference(parent.shows(expected, [&] { idle->idle(handle); }), "kiln@2x"));
    ui->cleanup(handle);
}

TEST_F(Lv2Ui, OpensAgainAndAgainAndRefusesWhatItCannotServe) {
    const Image defaults = expected_editor(6, 0);
    test::HostWindow parent(static_cast<std::uint16_t>(defaults.width), static_cast<std::uint16_t>(defaults.height));
    Lv2Host host;
    // Twenty open, idle and cleanup cycles on one parent window and one host, alternating between
    // the mono URI (even i) and the stereo one (odd i).
    for (int i = 0; i < 20; ++i) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = open(host, parent, i % 2 ? KILN : "https://velloran-labs.com/plugins/kiln#mono", &widget);
        ASSERT_NE(handle, nullptr) << i;
        idle->idle(handle);
        ui->cleanup(handle);
    }
    LV2UI_Widget widget = nullptr;
    // An unknown plug-in URI must be refused with a null handle.
    EXPECT_EQ(open(host, parent, "https://velloran-labs.com/plugins/other", &widget), nullptr);
    const LV2_Feature* no_parent[] = {nullptr};
    // Without the required parent feature, instantiate must also return null.
    EXPECT_EQ(ui->instantiate(ui, KILN, bundle_path().c_str(), Lv2Host::write, &host, &widget, no_parent), nullptr);
}

// Reel's UI module, reel.lv2/reel_ui.so, is made by the same one-line export: it names Reel's
// UI, opens at the plug-in's defaults as the editor draws them, and its bundle offers it.
TEST(Lv2UiReel, OpensAtTheDefaultsAndItsBundleOffersIt) {
    if (!test::Xvfb::ready()) GTEST_FAIL() << "Xvfb did not start";
    void* module = dlopen(REEL_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto get = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(get, nullptr);
    const LV2UI_Descriptor* reel_ui = get(0);
    ASSERT_NE(reel_ui, nullptr);
    EXPECT_STREQ(reel_ui->URI, "https://velloran-labs.com/plugins/reel#ui");
    const auto* reel_idle = static_cast<const LV2UI_Idle_Interface*>(reel_ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(reel_idle, nullptr);

    const Image expected = test::read_reference("reel");
    test::HostWindow parent(static_cast<std::uint16_t>(expected.width), static_cast<std::uint16_t>(expected.height));
    // The write lambda captures nothing, so it converts to the plain function pointer LV2 expects;
    // it only records which ports were written.
    std::vector<std::uint32_t> written;
    const LV2UI_Write_Function write = [](LV2UI_Controller controller, std::uint32_t port, std::uint32_t, std::uint32_t,
                                          const void*) {
        static_cast<std::vector<std::uint32_t>*>(controller)->push_back(port);
    };
    const LV2_Feature parent_feature{LV2_UI__parent, reinterpret_cast<void*>(parent.id())};
    const LV2_Feature* features[] = {&parent_feature, nullptr};
    // The bundle directory is taken from the UI binary's path, as bundle_path does for the plug-in
    // binary.
    std::string bundle = REEL_LV2_UI_PATH;
    bundle = bundle.substr(0, bundle.rfind('/') + 1);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = reel_ui->instantiate(reel_ui, "https://velloran-labs.com/plugins/reel", bundle.c_str(), write,
                                               &written, &widget, features);
    ASSERT_NE(handle, nullptr);
    reel_idle->idle(handle);
    EXPECT_TRUE(test::matches_reference(parent.shows(expected, [&] { reel_idle->idle(handle); }), "reel"));
    // Opening the editor at its defaults must not write any control port.
    EXPECT_TRUE(written.empty()) << "opening the editor changed a control port";
    reel_ui->cleanup(handle);
    // The module is closed only after cleanup, because the handle's code lives in it.
    dlclose(module);

    const std::string manifest = test::read_file(bundle + "manifest.ttl");
    // The search includes the leading tab, so it matches the UI line inside a plug-in's statement
    // as the manifest lays it out.
    EXPECT_NE(manifest.find("\t<http://lv2plug.in/ns/extensions/ui#ui> <https://velloran-labs.com/plugins/reel#ui> ."),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<http://lv2plug.in/ns/extensions/ui#binary> <reel_ui.so>"), std::string::npos) << manifest;
}

} // namespace
} // namespace loom::gui
