// The Turtle data of a bundle: the string and number forms, and the files the bundle writer
// put into test_plugin.lv2, compared with the test plug-in's identity and table written out.

#include "loom/lv2/turtle.hpp"
#include "loom/test/row_name.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

namespace lv2 = loom::lv2;

struct StringCase {
    const char* name;
    // text is the input; literal is the expected Turtle form, surrounding quotes included.
    std::string_view text, literal;
};

constexpr StringCase STRINGS[] = {
    {"Plain", "Drive", R"("Drive")"},
    {"Quote", R"(a "b")", R"("a \"b\"")"},
    {"Backslash", R"(a\b)", R"("a\\b")"},
    {"LineBreaks", "a\nb\r\tc", R"("a\nb\r\tc")"},
    {"ControlByte", std::string_view("a\x01", 2), R"("a\u0001")"},
    {"Utf8Kept", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
};

// A value-parameterized suite, so each STRINGS row runs as a separate test.
class TurtleString : public ::testing::TestWithParam<StringCase> {};

TEST_P(TurtleString, QuotesAndEscapes) { EXPECT_EQ(lv2::turtle_string(GetParam().text), GetParam().literal); }

// The fourth argument is gtest's parameter name generator, so each instance is named after its row
// rather than an index.
INSTANTIATE_TEST_SUITE_P(All, TurtleString, ::testing::ValuesIn(STRINGS), loom::test::RowName{});

// Whole numbers keep ".0" because in Turtle "6" is an integer and "6.0" a decimal. 0.1f, stored as
// 0.100000001490116…, is still written as "0.1", the shortest text that reads back as the same
// float.
TEST(TurtleDecimal, ReadsBackAsTheSameFloat) {
    // clang-format off
    const std::pair<float, std::string_view> rows[] = {
        {6.0f, "6.0"}, {0.0f, "0.0"}, {-60.0f, "-60.0"}, {16000.0f, "16000.0"}, {0.001f, "0.001"}, {0.1f, "0.1"}};
    // Compares the exact text, so an extra digit or a lost ".0" fails even when it reads back as
    // the same value.
    for (const auto& [value, text] : rows) EXPECT_EQ(lv2::turtle_decimal(value), text);
}

// Binary mode keeps the line endings as written on every platform. If the file cannot be opened
// nothing is read, the result is empty and the comparison below fails.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Identity: id "loom.test-gain", name "Test Gain", vendor "loom", url "https://loom.invalid/",
// version "1.2.3", features "audio-effect", "utility"; the license given to the CMake function.
constexpr std::string_view MANIFEST = R"ttl(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<https://loom.invalid/plugins/test-gain>
	a lv2:Plugin ;
	lv2:binary <test_plugin.so> ;
	rdfs:seeAlso <test_plugin.ttl> .

<https://loom.invalid/plugins/test-gain#mono>
	a lv2:Plugin ;
	lv2:binary <test_plugin.so> ;
	rdfs:seeAlso <test_plugin.ttl> .
)ttl";

// The manifest has one entry per variant, stereo and mono, and both point at the same binary and
// data file.
TEST(TurtleBundle, ManifestNamesEveryVariant) {
    // The path is joined with the file name by adjacent-literal concatenation, so
    // LOOM_TEST_BUNDLE_PATH must expand to a string literal.
    EXPECT_EQ(read_file(LOOM_TEST_BUNDLE_PATH "/manifest.ttl"), MANIFEST);
}

// Version "1.2.3" appears as minorVersion 2 and microVersion 3, and the "utility" feature as
// lv2:UtilityPlugin. Audio ports come first, then the controls in parameter order. Per-channel
// gain gives gain_1 and gain_2 in stereo but only gain_1 in mono, so the mono indices shift: tone
// is 6 in stereo and 3 in mono. Bypass appears as "enabled" with default 1, peak as an output
// control, and the reported latency as a last output port named latency_2.
constexpr std::string_view PLUGIN_DATA = R"ttl(@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .

<https://loom.invalid/plugins/test-gain#project>
	a doap:Project ;
	doap:name "Test Gain" ;
	doap:homepage <https://loom.invalid/> ;
	doap:maintainer [
		foaf:name "loom" ;
		foaf:homepage <https://loom.invalid/>
	] .

<https://loom.invalid/plugins/test-gain>
	a lv2:Plugin , lv2:UtilityPlugin ;
	doap:name "Test Gain" ;
	rdfs:comment "A per-channel gain for testing the LV2 wrapper." ;
	doap:license <https://loom.invalid/license> ;
	doap:maintainer [
		foaf:name "loom" ;
		foaf:homepage <https://loom.invalid/>
	] ;
	lv2:project <https://loom.invalid/plugins/test-gain#project> ;
	lv2:minorVersion 2 ;
	lv2:microVersion 3 ;
	lv2:optionalFeature lv2:hardRTCapable , urid:map ;
	lv2:extensionData state:interface ;
	lv2:port [
		a lv2:InputPort , lv2:AudioPort ;
		lv2:index 0 ;
		lv2:symbol "in_1" ;
		lv2:name "In 1"
	] , [
		a lv2:InputPort , lv2:AudioPort ;
		lv2:index 1 ;
		lv2:symbol "in_2" ;
		lv2:name "In 2"
	] , [
		a lv2:OutputPort , lv2:AudioPort ;
		lv2:index 2 ;
		lv2:symbol "out_1" ;
		lv2:name "Out 1"
	] , [
		a lv2:OutputPort , lv2:AudioPort ;
		lv2:index 3 ;
		lv2:symbol "out_2" ;
		lv2:name "Out 2"
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 4 ;
		lv2:symbol "gain_1" ;
		lv2:name "Gain 1" ;
		rdfs:comment "Gain of each channel." ;
		lv2:default 0.0 ;
		lv2:minimum -60.0 ;
		lv2:maximum 12.0 ;
		units:unit units:db
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 5 ;
		lv2:symbol "gain_2" ;
		lv2:name "Gain 2" ;
		rdfs:comment "Gain of each channel." ;
		lv2:default 0.0 ;
		lv2:minimum -60.0 ;
		lv2:maximum 12.0 ;
		units:unit units:db
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 6 ;
		lv2:symbol "tone" ;
		lv2:name "Tone" ;
		rdfs:comment "A frequency the plug-in only stores." ;
		lv2:portProperty pprops:logarithmic ;
		lv2:default 1000.0 ;
		lv2:minimum 20.0 ;
		lv2:maximum 20000.0 ;
		units:unit units:hz
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 7 ;
		lv2:symbol "latency" ;
		lv2:name "Latency" ;
		rdfs:comment "Latency reported to the host." ;
		lv2:portProperty lv2:integer , lv2:enumeration ;
		lv2:scalePoint [
			rdfs:label "None" ;
			rdf:value 0.0
		] , [
			rdfs:label "Short" ;
			rdf:value 1.0
		] , [
			rdfs:label "Long" ;
			rdf:value 2.0
		] ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 2.0
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 8 ;
		lv2:symbol "invert" ;
		lv2:name "Invert" ;
		rdfs:comment "Inverts the polarity." ;
		lv2:portProperty lv2:toggled ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 1.0
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 9 ;
		lv2:symbol "enabled" ;
		lv2:name "Enabled" ;
		lv2:designation lv2:enabled ;
		lv2:portProperty lv2:toggled ;
		lv2:default 1.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 1.0
	] , [
		a lv2:OutputPort , lv2:ControlPort ;
		lv2:index 10 ;
		lv2:symbol "peak" ;
		lv2:name "Peak" ;
		rdfs:comment "Largest output magnitude of the last block." ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 16.0
	] , [
		a lv2:OutputPort , lv2:ControlPort ;
		lv2:index 11 ;
		lv2:symbol "latency_2" ;
		lv2:name "Latency" ;
		lv2:designation lv2:latency ;
		lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;
		lv2:minimum 0.0 ;
		units:unit units:frame
	] .

<https://loom.invalid/plugins/test-gain#mono>
	a lv2:Plugin , lv2:UtilityPlugin ;
	doap:name "Test Gain (mono)" ;
	rdfs:comment "A per-channel gain for testing the LV2 wrapper." ;
	doap:license <https://loom.invalid/license> ;
	doap:maintainer [
		foaf:name "loom" ;
		foaf:homepage <https://loom.invalid/>
	] ;
	lv2:project <https://loom.invalid/plugins/test-gain#project> ;
	lv2:minorVersion 2 ;
	lv2:microVersion 3 ;
	lv2:optionalFeature lv2:hardRTCapable , urid:map ;
	lv2:extensionData state:interface ;
	lv2:port [
		a lv2:InputPort , lv2:AudioPort ;
		lv2:index 0 ;
		lv2:symbol "in_1" ;
		lv2:name "In 1"
	] , [
		a lv2:OutputPort , lv2:AudioPort ;
		lv2:index 1 ;
		lv2:symbol "out_1" ;
		lv2:name "Out 1"
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 2 ;
		lv2:symbol "gain_1" ;
		lv2:name "Gain 1" ;
		rdfs:comment "Gain of each channel." ;
		lv2:default 0.0 ;
		lv2:minimum -60.0 ;
		lv2:maximum 12.0 ;
		units:unit units:db
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 3 ;
		lv2:symbol "tone" ;
		lv2:name "Tone" ;
		rdfs:comment "A frequency the plug-in only stores." ;
		lv2:portProperty pprops:logarithmic ;
		lv2:default 1000.0 ;
		lv2:minimum 20.0 ;
		lv2:maximum 20000.0 ;
		units:unit units:hz
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 4 ;
		lv2:symbol "latency" ;
		lv2:name "Latency" ;
		rdfs:comment "Latency reported to the host." ;
		lv2:portProperty lv2:integer , lv2:enumeration ;
		lv2:scalePoint [
			rdfs:label "None" ;
			rdf:value 0.0
		] , [
			rdfs:label "Short" ;
			rdf:value 1.0
		] , [
			rdfs:label "Long" ;
			rdf:value 2.0
		] ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 2.0
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 5 ;
		lv2:symbol "invert" ;
		lv2:name "Invert" ;
		rdfs:comment "Inverts the polarity." ;
		lv2:portProperty lv2:toggled ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 1.0
	] , [
		a lv2:InputPort , lv2:ControlPort ;
		lv2:index 6 ;
		lv2:symbol "enabled" ;
		lv2:name "Enabled" ;
		lv2:designation lv2:enabled ;
		lv2:portProperty lv2:toggled ;
		lv2:default 1.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 1.0
	] , [
		a lv2:OutputPort , lv2:ControlPort ;
		lv2:index 7 ;
		lv2:symbol "peak" ;
		lv2:name "Peak" ;
		rdfs:comment "Largest output magnitude of the last block." ;
		lv2:default 0.0 ;
		lv2:minimum 0.0 ;
		lv2:maximum 16.0
	] , [
		a lv2:OutputPort , lv2:ControlPort ;
		lv2:index 8 ;
		lv2:symbol "latency_2" ;
		lv2:name "Latency" ;
		lv2:designation lv2:latency ;
		lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;
		lv2:minimum 0.0 ;
		units:unit units:frame
	] .
)ttl";

// An exact comparison of the whole file, so any change of order, tabs, spacing or prefixes in the
// writer fails this test.
TEST(TurtleBundle, DataDescribesEveryPortFromTheTable) {
    EXPECT_EQ(read_file(LOOM_TEST_BUNDLE_PATH "/test_plugin.ttl"), PLUGIN_DATA);
}

} // namespace

// clang-format on
