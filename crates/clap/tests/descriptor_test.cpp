// The generic descriptor pieces: owned C strings, id comparison, the descriptor built from a
// configuration and the registry's once-only cell.

#include "loom/clap/descriptor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace loom::clap;
using namespace std::string_view_literals;

// c_string must drop every NUL wherever it sits and still end its result with a terminator:
// "\0Kiln\0" comes back as the four characters "Kiln", and a text made only of NULs comes back
// empty.
TEST(CString, LeavesOutEveryNulByte) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string_view expected;
    };
    // Rows with an inner NUL use the sv suffix, because a string_view built from a plain pointer
    // stops at the first NUL, so "Ki\0ln" would reach c_string as just "Ki". The UTF-8 row checks
    // that bytes above 127 pass through unchanged.
    const Row rows[] = {{"Plain", "Kiln", "Kiln"},         {"Empty", "", ""},
                        {"NulInside", "Ki\0ln"sv, "Kiln"}, {"NulAtBothEnds", "\0Kiln\0"sv, "Kiln"},
                        {"OnlyNuls", "\0\0\0"sv, ""},      {"Utf8Kept", "Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe"}};
    for (const Row& row : rows) {
        const std::string s = c_string(row.text);
        EXPECT_EQ(std::string_view(s), row.expected) << row.name;
        // Reading the byte at size() checks that the terminator a C caller relies on is really
        // there.
        EXPECT_EQ(s.c_str()[s.size()], '\0') << row.name;
    }
}

// is_id compares the whole text exactly and case-sensitively. A trailing space, a missing last
// letter, capitals, an empty text and a null first argument all give false.
TEST(IsId, ComparesWholeTexts) {
    EXPECT_TRUE(is_id("clap.tail", "clap.tail"));
    EXPECT_FALSE(is_id("clap.tail ", "clap.tail"));
    EXPECT_FALSE(is_id("clap.tai", "clap.tail"));
    EXPECT_FALSE(is_id("CLAP.TAIL", "clap.tail"));
    EXPECT_FALSE(is_id("", "clap.tail"));
    EXPECT_FALSE(is_id(nullptr, "clap.tail"));
}

// The second feature carries an inner NUL that the descriptor must drop, so the host sees
// "distortion".
constexpr std::string_view FEATURES[] = {"audio-effect", "dis\0tortion"sv, "x"};
constexpr ClapConfig CONFIG = {.id = "velloran-labs.kiln",
                               .name = "Kiln",
                               .vendor = "Velloran Labs",
                               .url = "https://velloran.example",
                               .version = "0.1.0",
                               .description = "Pushes the signal into a clipper.",
                               .features = FEATURES};

TEST(Descriptor, PointsIntoItsOwnStrings) {
    const Descriptor d(CONFIG);
    // There are ten owned strings: the six text fields of the configuration at indices 0 to 5, one
    // empty string at index 6 that both optional URL fields share, and the three features at 7 to
    // 9.
    ASSERT_EQ(d.strings.size(), 10u);
    EXPECT_EQ(d.raw.clap_version.major, 1u);
    EXPECT_EQ(d.raw.clap_version.minor, 2u);
    EXPECT_EQ(d.raw.clap_version.revision, 10u);
    EXPECT_STREQ(d.raw.id, "velloran-labs.kiln");
    EXPECT_STREQ(d.raw.name, "Kiln");
    EXPECT_STREQ(d.raw.vendor, "Velloran Labs");
    EXPECT_STREQ(d.raw.url, "https://velloran.example");
    EXPECT_STREQ(d.raw.version, "0.1.0");
    EXPECT_STREQ(d.raw.description, "Pushes the signal into a clipper.");
    // Both optional URL fields point at the same empty string, so neither is null for a host that
    // reads them.
    EXPECT_EQ(d.raw.manual_url, d.strings[6].c_str());
    EXPECT_EQ(d.raw.support_url, d.strings[6].c_str());
    EXPECT_STREQ(d.raw.manual_url, "");
    // Short strings keep their characters inside the string object: every pointer must
    // still lead into the list the descriptor owns.
    EXPECT_EQ(d.raw.name, d.strings[1].c_str());
    // Three feature pointers plus the null entry that ends a CLAP feature list.
    ASSERT_EQ(d.feature_ptrs.size(), 4u);
    EXPECT_EQ(d.raw.features, d.feature_ptrs.data());
    EXPECT_EQ(d.raw.features[0], d.strings[7].c_str());
    EXPECT_STREQ(d.raw.features[0], "audio-effect");
    EXPECT_STREQ(d.raw.features[1], "distortion");
    EXPECT_STREQ(d.raw.features[2], "x");
    EXPECT_EQ(d.raw.features[3], nullptr);
}

// An empty feature span still yields a real array holding only the terminating null, since a host
// walks the list until it finds null.
TEST(Descriptor, WithoutFeaturesHasAnEmptyList) {
    constexpr ClapConfig bare = {
        .id = "a", .name = "", .vendor = "", .url = "", .version = "", .description = "", .features = {}};
    const Descriptor d(bare);
    ASSERT_NE(d.raw.features, nullptr);
    EXPECT_EQ(d.raw.features[0], nullptr);
    EXPECT_STREQ(d.raw.url, "");
}

TEST(Registry, BuildsTheDescriptorOnce) {
    // The cell starts empty and the first descriptor() call fills it. Later calls hand out the
    // same address.
    static Registry registry{CONFIG};
    EXPECT_FALSE(registry.descriptor_cell.value.has_value());
    const clap_plugin_descriptor_t* first = registry.descriptor();
    ASSERT_NE(first, nullptr);
    // The pointer leads into the Descriptor held by the cell, not to a copy, so it stays valid as
    // long as the registry does.
    EXPECT_EQ(first, &registry.descriptor_cell.value->raw);
    EXPECT_EQ(registry.descriptor(), first);
    EXPECT_STREQ(first->id, "velloran-labs.kiln");
}

} // namespace
