#pragma once
// The Turtle data of an LV2 bundle, written at build time from the plug-in's identity texts,
// bus layout and parameter table: manifest.ttl, and the plug-in data file that describes every
// variant with its ports (the same list the instance connects).

#include "loom/lv2/registry.hpp"

#include <string>
#include <string_view>

namespace loom::lv2 {

// What the bundle writer is told besides the registry.
struct BundleFiles {
    std::string_view binary = {};  // the module's file name in the bundle, "kiln.so"
    std::string_view data = {};    // the plug-in data file's name, "kiln.ttl"
    std::string_view license = {}; // doap:license URI; none is written when empty
    std::string_view ui = {};      // the editor's UI module in the bundle, "kiln_ui.so"; none when empty
};

// [build] manifest.ttl: each variant `a lv2:Plugin` with its binary and data file; with a UI
// module, each variant's `ui:ui` and the UI itself (`ui_uri`), an X11 UI in a parent window,
// idled by the host.
std::string manifest_turtle(Registry& registry, const BundleFiles& files);

// [build] The plug-in data file: per variant its class (from the identity's features: the
// first that names an LV2 class, else none beyond lv2:Plugin), doap:name, rdfs:comment, the
// license, doap:maintainer, lv2:project, versions, features, state:interface and the ports.
std::string plugin_turtle(Registry& registry, const BundleFiles& files);

// [any-thread] The URI of a plug-in's editor UI: its base URI and "#ui".
std::string ui_uri(const Identity& identity);

// [any-thread] A Turtle string literal: `text` quoted, with `\`, `"` and control characters
// escaped.
std::string turtle_string(std::string_view text);

// [any-thread] A Turtle decimal that reads back as the same 32-bit float: "6.0", "0.001",
// "16000.0".
std::string turtle_decimal(float value);

} // namespace loom::lv2
