#pragma once
// `Identity`: the texts that name and describe a plug-in to hosts, whatever the format. Each
// wrapper builds its own records from them (the CLAP descriptor, say); every field borrows
// static storage.

#include <span>
#include <string_view>

namespace loom {

struct Identity {
    std::string_view id = {};                        // unique reverse-domain id, "velloran-labs.kiln"
    std::string_view name = {};                      // display name
    std::string_view vendor = {};                    // maker's display name
    std::string_view url = {};                       // maker's web page, may be empty
    std::string_view version = {};                   // "0.1.0"
    std::string_view description = {};               // one line
    std::span<const std::string_view> features = {}; // category words in order ("audio-effect"), the CLAP feature list
};

} // namespace loom
