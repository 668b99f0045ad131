// The plug-ins a library offers: URIs derived from the identity, the variants a layout gives,
// the descriptors handed to hosts, and the extension data.

#include "loom/lv2/extension_data.hpp"
#include "loom/lv2/instance.hpp"
#include "loom/lv2/registry.hpp"
#include "loom/lv2/state.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

namespace lv2 = loom::lv2;

// An identity's id and URL, and the base URI expected from them.
struct UriCase {
    const char* name;
    std::string_view url, id, uri;
};

// Rows show the rule: the URL loses a trailing slash and gets "/plugins/" plus the id after its
// first dot, with reserved bytes percent-encoded. An id with no dot is kept whole. With no URL,
// "urn:loom:" comes before the full id.
constexpr UriCase URIS[] = {
    {"VendorDomain", "https://velloran-labs.com", "velloran-labs.kiln", "https://velloran-labs.com/plugins/kiln"},
    {"TrailingSlash", "https://loom.invalid/", "loom.test-gain", "https://loom.invalid/plugins/test-gain"},
    {"IdWithoutDots", "https://x.example/labs", "saturator", "https://x.example/labs/plugins/saturator"},
    {"ReservedBytesEncoded", "https://x.example", "x.a b/c", "https://x.example/plugins/a%20b%2Fc"},
    {"NoUrl", "", "velloran-labs.kiln", "urn:loom:velloran-labs.kiln"},
};

class BaseUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(BaseUri, DerivesFromTheIdentity) {
    const loom::Identity identity{.id = GetParam().id, .url = GetParam().url};
    EXPECT_EQ(lv2::base_uri(identity), GetParam().uri);
}

INSTANTIATE_TEST_SUITE_P(All, BaseUri, ::testing::ValuesIn(URIS), loom::test::RowName{});

// A first input bus's channel rule, the channel count of the first variant, and whether a
// one-channel "#mono" variant follows.
struct VariantCase {
    const char* name;
    loom::Channels input;
    std::uint32_t first_channels;
    bool mono; // a second variant "#mono" of 1 channel
};

// A range starting at 1 with room for 2 gives stereo then mono; a fixed count gives that count
// alone; a range from 2 gives 2 and no mono.
const VariantCase VARIANTS[] = {
    {"OneToSixtyFour", loom::Range{1, 64}, 2, true},
    {"MonoOnly", loom::Fixed{1}, 1, false},
    {"SixChannels", loom::Fixed{6}, 6, false},
    {"TwoToEight", loom::Range{2, 8}, 2, false},
};

class Variants : public ::testing::TestWithParam<VariantCase> {};

// The output bus accepts any count, so only the first input bus decides the variants.
TEST_P(Variants, FollowTheFirstInputBus) {
    const loom::Identity identity{.id = "x.y", .name = "Y", .url = "https://x.example"};
    const loom::Layout layout{.inputs = {{"Main", GetParam().input}}, .outputs = {{"Main", loom::Any{}}}};
    const std::vector<lv2::Variant> v = lv2::variants(identity, layout);
    ASSERT_EQ(v.size(), GetParam().mono ? 2u : 1u);
    EXPECT_EQ(v[0].uri, "https://x.example/plugins/y");
    EXPECT_EQ(v[0].name, "Y");
    EXPECT_EQ(v[0].channels, GetParam().first_channels);
    if (GetParam().mono) {
        EXPECT_EQ(v[1].uri, "https://x.example/plugins/y#mono");
        EXPECT_EQ(v[1].name, "Y (mono)");
        EXPECT_EQ(v[1].channels, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Variants, ::testing::ValuesIn(VARIANTS), loom::test::RowName{});

// Index 0 is stereo, 1 is mono, and any index past them gives null. Every descriptor shares the
// same entry points.
TEST(Lv2Descriptor, ListsStereoThenMono) {
    const LV2_Descriptor* stereo = lv2_descriptor(0);
    const LV2_Descriptor* mono = lv2_descriptor(1);
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_STREQ(stereo->URI, "https://loom.invalid/plugins/test-gain");
    EXPECT_STREQ(mono->URI, "https://loom.invalid/plugins/test-gain#mono");
    EXPECT_EQ(lv2_descriptor(2), nullptr);
    EXPECT_EQ(lv2_descriptor(0), stereo); // the same record on every call
    for (const LV2_Descriptor* d : {stereo, mono}) {
        EXPECT_EQ(d->instantiate, lv2::instantiate);
        EXPECT_EQ(d->connect_port, lv2::connect_port);
        EXPECT_EQ(d->activate, lv2::activate);
        EXPECT_EQ(d->run, lv2::run);
        EXPECT_EQ(d->deactivate, lv2::deactivate);
        EXPECT_EQ(d->cleanup, lv2::cleanup);
        EXPECT_EQ(d->extension_data, lv2::extension_data);
    }
}

// Only the exact state interface URI is answered; a trailing space, another extension or null gets
// null.
TEST(Lv2ExtensionData, OffersOnlyTheStateInterface) {
    EXPECT_EQ(lv2::extension_data(LV2_STATE__interface), &lv2::STATE);
    EXPECT_EQ(lv2::extension_data("http://lv2plug.in/ns/ext/state#interface "), nullptr);
    EXPECT_EQ(lv2::extension_data("http://lv2plug.in/ns/ext/options#interface"), nullptr);
    EXPECT_EQ(lv2::extension_data(nullptr), nullptr);
}

} // namespace
