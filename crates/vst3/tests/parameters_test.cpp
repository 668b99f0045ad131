// The controller's parameters: the expanded per-channel list with its ids, titles, units, steps
// and flags; normalised and plain values; texts both ways; values set and read.

#include "instance.hpp"

#include "loom/core/param_address.hpp"
#include "loom/vst3/params.hpp"
#include "loom/vst3/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace loom::vst3;
using loom::test::GainPlugin;
using loom::test::Instance;

// Builds a UTF-16 string from a null-terminated char16 array, so fixed-size fields compare by
// content.
std::u16string u16(const char16* text) { return text; }

// With three channels the gain is listed once per channel at ids 0, 1 and 2, then the others at
// ids 128 apart; gain spans -60 to 12 dB, so its 0 dB default is 60/72, and tone's default log 50
// / log 1000 maps to 20 × 50 = 1000 Hz.
TEST(Parameters, ListEveryAddressWithItsFacts) {
    struct Row {
        ParamID id;
        const char16* title;
        const char16* units;
        int32 steps;
        double default_normalized;
        int32 flags;
    };
    // Three channels: the per-channel gain is three parameters.
    const Row rows[] = {
        {0, u"Gain 1", u"dB", 0, 60.0 / 72.0, ParameterInfo::kCanAutomate},
        {1, u"Gain 2", u"dB", 0, 60.0 / 72.0, ParameterInfo::kCanAutomate},
        {2, u"Gain 3", u"dB", 0, 60.0 / 72.0, ParameterInfo::kCanAutomate},
        {128, u"Tone", u"Hz", 0, std::log(50.0) / std::log(1000.0), ParameterInfo::kCanAutomate},
        {256, u"Latency", u"", 2, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsList},
        {384, u"Invert", u"", 1, 0.0, ParameterInfo::kCanAutomate},
        {512, u"Bypass", u"", 1, 0.0, 0x10001},
        {640, u"Peak", u"", 0, 0.0, ParameterInfo::kIsReadOnly},
    };
    Instance p;
    // 0x7 has three bits set, three channels on each side.
    SpeakerArrangement three = 0x7, three_out = 0x7;
    ASSERT_EQ(p.processor->setBusArrangements(&three, 1, &three_out, 1), kResultTrue);
    // Three gains plus five other parameters make 8, the row count.
    ASSERT_EQ(p.controller->getParameterCount(), static_cast<int32>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        ParameterInfo info{};
        ASSERT_EQ(p.controller->getParameterInfo(static_cast<int32>(i), info), kResultOk);
        EXPECT_EQ(info.id, row.id);
        EXPECT_EQ(u16(info.title), row.title);
        EXPECT_EQ(u16(info.shortTitle), row.title);
        EXPECT_EQ(u16(info.units), row.units);
        EXPECT_EQ(info.stepCount, row.steps) << info.id;
        EXPECT_NEAR(info.defaultNormalizedValue, row.default_normalized, 1e-12) << info.id;
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, row.flags) << info.id;
        EXPECT_LE(info.id, kMaxParamId);
    }
    ParameterInfo info{};
    // One past the end and a negative index are both invalid.
    EXPECT_EQ(p.controller->getParameterInfo(static_cast<int32>(std::size(rows)), info), kInvalidArgument);
    EXPECT_EQ(p.controller->getParameterInfo(-1, info), kInvalidArgument);
}

// Stereo lists two gains, seven parameters; adopting mono drops one gain and tells the handler
// exactly once, with kParamTitlesChanged.
TEST(Parameters, CountFollowsTheArrangement) {
    Instance p;
    EXPECT_EQ(p.controller->getParameterCount(), 7); // stereo: two gains
    loom::vst3::host::Handler handler;
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
    SpeakerArrangement mono = SpeakerArr::kMono, mono_out = SpeakerArr::kMono;
    ASSERT_EQ(p.processor->setBusArrangements(&mono, 1, &mono_out, 1), kResultTrue);
    EXPECT_EQ(p.controller->getParameterCount(), 6);
    ASSERT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(handler.restarts[0], kParamTitlesChanged);
    // The channel that went is no parameter any more.
    EXPECT_EQ(p.controller->setParamNormalized(1, 0.5), kInvalidArgument);
    ASSERT_EQ(p.controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(handler.references, 1u); // the reference the controller took is back
}

// Out-of-range normalised values clamp (-3 gives -60, 7 gives 12); gain is linear, so 0.5 gives
// -24; tone is logarithmic, so 0.5 gives sqrt(20 × 20000) ≈ 632.46; stepped ones cut 0..1 into
// steps + 1 parts, so latency 0.33 × 3 = 0.99 gives 0 and 0.34 × 3 = 1.02 gives 1.
TEST(Parameters, NormalisedAndPlainValuesMapBothWays) {
    struct Row {
        ParamID id;
        double normalized;
        double plain;
    };
    const Row rows[] = {
        {0, 0.0, -60.0},  {0, 1.0, 12.0},   {0, 0.5, -24.0},     {0, -3.0, -60.0},
        {0, 7.0, 12.0},   {128, 0.0, 20.0}, {128, 1.0, 20000.0}, {128, 0.5, std::sqrt(20.0 * 20000.0)},
        {256, 0.0, 0.0},  {256, 0.33, 0.0}, {256, 0.34, 1.0},    {256, 0.5, 1.0},
        {256, 0.67, 2.0}, {256, 1.0, 2.0},  {384, 0.49, 0.0},    {384, 0.5, 1.0},
        {512, 1.0, 1.0},  {640, 0.25, 4.0},
    };
    Instance p;
    // The tolerance is relative to the plain value, so rows whose plain value is 0 must match
    // exactly.
    for (const Row& row : rows)
        EXPECT_NEAR(p.controller->normalizedParamToPlain(row.id, row.normalized), row.plain,
                    1e-9 * std::fabs(row.plain))
            << row.id << " at " << row.normalized;
    // Steps come back at their own points: state / steps.
    EXPECT_EQ(p.controller->plainParamToNormalized(256, 1.0), 0.5);
    // Invert has one step, so plain 1 is normalised 1; a gain of 100 dB, above the range, clamps
    // to 1.
    EXPECT_EQ(p.controller->plainParamToNormalized(384, 1.0), 1.0);
    EXPECT_EQ(p.controller->plainParamToNormalized(0, 100.0), 1.0);
    // Every float of a range comes back exactly through a normalised value.
    const loom::ParamSet& set = p.object().parameters();
    // Each of 1001 evenly spaced points and its float neighbours on either side must survive plain
    // to normalised to plain unchanged once narrowed back to float.
    for (const std::size_t index : {GainPlugin::GAIN, GainPlugin::TONE}) {
        const loom::ParamInfo& info = set.at(index).info();
        for (int k = 0; k <= 1000; ++k) {
            const float point = info.min + (info.max - info.min) * static_cast<float>(k) / 1000.0f;
            for (const float v : {point, std::nextafter(point, info.max), std::nextafter(point, info.min)}) {
                const double n = to_normalized(info, v);
                ASSERT_EQ(static_cast<float>(to_plain(info, n)), v) << info.id << " " << k;
            }
        }
    }
}

// Display text comes from each parameter's own formatting: 60/72 on gain is 0 dB, 0.5 on latency
// is its middle choice, bypass at 0.7 is On, tone at 1 is 20000 Hz; an unknown id or a null buffer
// is an invalid argument.
TEST(Parameters, TextsGoThroughTheSharedDisplayAndReadingCode) {
    Instance p;
    String128 text{};
    ASSERT_EQ(p.controller->getParamStringByValue(0, 60.0 / 72.0, text), kResultOk);
    EXPECT_EQ(u16(text), u"0.00 dB");
    ASSERT_EQ(p.controller->getParamStringByValue(256, 0.5, text), kResultOk);
    EXPECT_EQ(u16(text), u"Short");
    ASSERT_EQ(p.controller->getParamStringByValue(512, 0.7, text), kResultOk);
    EXPECT_EQ(u16(text), u"On");
    ASSERT_EQ(p.controller->getParamStringByValue(128, 1.0, text), kResultOk);
    EXPECT_EQ(u16(text), u"20000.00 Hz");
    EXPECT_EQ(p.controller->getParamStringByValue(1000, 0.5, text), kInvalidArgument);
    EXPECT_EQ(p.controller->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);

    struct Row {
        ParamID id;
        std::u16string text;
        tresult result;
        double normalized;
    };
    // Reading takes a number after leading spaces even with unit text other than the parameter's
    // own, a choice by name in any case or by index, and clamps to the range; 200 Hz is 10 times
    // tone's 20 Hz minimum, hence log 10 / log 1000.
    const Row rows[] = {
        {0, u"-24 dB", kResultOk, 0.5},
        {0, u"12.5 дБ", kResultOk, 1.0}, // above the range: held to it
        {0, u"  -60", kResultOk, 0.0},
        {256, u"long", kResultOk, 1.0},
        {256, u"1", kResultOk, 0.5},
        {384, u"on", kResultOk, 1.0},
        {128, u"200 Hz", kResultOk, std::log(10.0) / std::log(1000.0)},
        {0, u"loud", kResultFalse, -1.0},
        {0, u"", kResultFalse, -1.0},
        {0, std::u16string(1, char16_t(0xD800)) + u"1", kResultFalse, -1.0},
    };
    // value starts at -1 and the failing rows expect -1, so a refused text must leave the
    // out-value untouched.
    for (const Row& row : rows) {
        std::u16string copy = row.text;
        ParamValue value = -1.0;
        EXPECT_EQ(p.controller->getParamValueByString(row.id, copy.data(), value), row.result) << row.id;
        EXPECT_NEAR(value, row.normalized, 1e-7) << row.id;
    }
    // 12.5 reads as 12.5 on a plug-in whose range takes it.
    const loom::ParamInfo& gain = p.object().parameters().at(GainPlugin::GAIN).info();
    std::u16string twelve = u"12.5 дБ";
    ParamValue value = 0.0;
    ASSERT_EQ(p.controller->getParamValueByString(0, twelve.data(), value), kResultOk);
    // This plug-in's gain tops out at 12 dB, so 12.5 clamps to 12, while 11.5 lies inside the
    // range and comes back exactly as a float.
    EXPECT_EQ(to_plain(gain, value), 12.0);
    std::u16string eleven = u"11.5 дБ";
    ASSERT_EQ(p.controller->getParamValueByString(0, eleven.data(), value), kResultOk);
    EXPECT_EQ(static_cast<float>(to_plain(gain, value)), 11.5f);
}

// Setting through the controller writes the parameter set the processor reads: id 1 is channel 2's
// gain, so 0.5 stores -24 dB there and channel 1 keeps 0 dB; latency 0.9 × 3 = 2.7 lands on state
// 2 and reads back as 1.0.
TEST(Parameters, SetValuesAreWhatTheProcessorPlays) {
    Instance p;
    const loom::ParamSet& set = p.object().parameters();
    EXPECT_EQ(p.controller->setParamNormalized(1, 0.5), kResultOk); // gain, channel 2
    EXPECT_EQ(set.at(GainPlugin::GAIN).get_ch(1), -24.0f);
    EXPECT_EQ(set.at(GainPlugin::GAIN).get_ch(0), 0.0f);
    EXPECT_EQ(p.controller->getParamNormalized(1), 0.5);
    EXPECT_EQ(p.controller->setParamNormalized(256, 0.9), kResultOk);
    EXPECT_EQ(set.at(GainPlugin::LATENCY).get(), 2.0f);
    EXPECT_EQ(p.controller->getParamNormalized(256), 1.0);
    // Refused: read-only, unknown ids, not a number.
    EXPECT_EQ(p.controller->setParamNormalized(640, 0.5), kResultFalse);
    EXPECT_EQ(set.at(GainPlugin::PEAK).get(), 0.0f);
    EXPECT_EQ(p.controller->setParamNormalized(129, 0.5), kInvalidArgument);
    EXPECT_EQ(p.controller->setParamNormalized(0x7FFFFFFF, 0.5), kInvalidArgument);
    EXPECT_EQ(p.controller->setParamNormalized(0, std::numeric_limits<double>::quiet_NaN()), kInvalidArgument);
    EXPECT_EQ(p.controller->getParamNormalized(0), 60.0 / 72.0);
    // Reading an unknown id gives 0 rather than an error.
    EXPECT_EQ(p.controller->getParamNormalized(99999), 0.0);
}

} // namespace
