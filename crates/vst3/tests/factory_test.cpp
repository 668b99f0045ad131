// The factory: its info, the one class in all three forms, instances, references, the module's
// exported functions and moduleinfo.json, through the test plug-in's bundle as a host loads it.

#include "instance.hpp"

#include "loom/vst3/host.hpp"
#include "loom/vst3/module_info.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace loom::vst3;
using loom::test::TEST_IDENTITY;

// Reads a fixed-size char field up to its first NUL or its full size, so a field filled to the end
// without a terminator still compares by content.
std::string field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// Loads the built bundle as a host would and checks that the single class reads the same through
// PClassInfo, PClassInfo2 and PClassInfoW.
TEST(Factory, DescribesTheOneClassInEveryForm) {
    host::Module module(LOOM_TEST_BUNDLE_PATH);
    ASSERT_NE(module.factory, nullptr) << module.error;
    IPluginFactory* factory = module.factory;

    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(field(info.vendor, sizeof info.vendor), "loom tests");
    EXPECT_EQ(field(info.url, sizeof info.url), "https://loom.invalid");
    EXPECT_EQ(field(info.email, sizeof info.email), "");
    // The flags are Unicode alone; the moduleinfo.json test below repeats the same three flag
    // values.
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(factory->countClasses(), 1);

    const Uid cid = class_id("loom.test.gain");
    PClassInfo c1{};
    ASSERT_EQ(factory->getClassInfo(0, &c1), kResultOk);
    EXPECT_EQ(std::memcmp(c1.cid, cid.data(), 16), 0);
    // Cardinality is the largest int32, the value the VST3 SDK uses for many instances;
    // moduleinfo.json shows it as 2147483647.
    EXPECT_EQ(c1.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(field(c1.category, sizeof c1.category), "Audio Module Class");
    EXPECT_EQ(field(c1.name, sizeof c1.name), "Test Gain");

    // query gives the factory under IPluginFactory3 with its own reference, released at the end of
    // the test.
    IPluginFactory3* factory3 = loom::test::query<IPluginFactory3>(factory);
    ASSERT_NE(factory3, nullptr);
    PClassInfo2 c2{};
    ASSERT_EQ(factory3->getClassInfo2(0, &c2), kResultOk);
    EXPECT_EQ(std::memcmp(c2.cid, cid.data(), 16), 0);
    EXPECT_EQ(c2.classFlags, 0u);
    EXPECT_EQ(field(c2.subCategories, sizeof c2.subCategories), "Fx|Tools|Stereo");
    EXPECT_EQ(field(c2.vendor, sizeof c2.vendor), "loom tests");
    EXPECT_EQ(field(c2.version, sizeof c2.version), "1.2.3");
    EXPECT_EQ(field(c2.sdkVersion, sizeof c2.sdkVersion), "VST 3.7.14");

    PClassInfoW cw{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &cw), kResultOk);
    EXPECT_EQ(std::memcmp(cw.cid, cid.data(), 16), 0);
    EXPECT_EQ(field(cw.category, sizeof cw.category), "Audio Module Class");
    // Name, vendor and versions are 64-unit UTF-16 fields and are converted, while category and
    // sub-categories stay narrow in this struct.
    EXPECT_EQ(host::utf8(cw.name, 64), "Test Gain");
    EXPECT_EQ(host::utf8(cw.vendor, 64), "loom tests");
    EXPECT_EQ(host::utf8(cw.version, 64), "1.2.3");
    EXPECT_EQ(host::utf8(cw.sdkVersion, 64), "VST 3.7.14");
    EXPECT_EQ(field(cw.subCategories, sizeof cw.subCategories), "Fx|Tools|Stereo");

    // Only index 0.
    EXPECT_EQ(factory->getClassInfo(1, &c1), kInvalidArgument);
    // A negative index is refused like one past the end, and so is a null info pointer.
    EXPECT_EQ(factory3->getClassInfo2(-1, &c2), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfoUnicode(1, &cw), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    // A null host context is accepted.
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
    factory3->release();
}

// createInstance hands back the one object under whichever of its interfaces is asked; a foreign
// interface or another class id gives kNoInterface, a null class id kInvalidArgument, each with
// the out-pointer cleared.
TEST(Factory, CreatesInstancesAsTheAskedInterface) {
    host::Module module(LOOM_TEST_BUNDLE_PATH);
    ASSERT_NE(module.factory, nullptr) << module.error;
    const Uid cid = class_id("loom.test.gain");
    const Uid other = class_id("loom.test.other");

    struct Row {
        const char* name;
        const char* cid;
        const char* iid;
        tresult result;
    };
    const Row rows[] = {
        {"component", cid.data(), IComponent::iid.data(), kResultOk},
        {"processor", cid.data(), IAudioProcessor::iid.data(), kResultOk},
        {"controller", cid.data(), IEditController::iid.data(), kResultOk},
        {"unknown", cid.data(), FUnknown::iid.data(), kResultOk},
        {"a stranger's interface", cid.data(), IPlugView::iid.data(), kNoInterface},
        {"another class", other.data(), IComponent::iid.data(), kNoInterface},
        {"no class", nullptr, IComponent::iid.data(), kInvalidArgument},
    };
    for (const Row& row : rows) {
        // A non-null starting value, so failures must write nullptr themselves.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(module.factory->createInstance(row.cid, row.iid, &object), row.result) << row.name;
        if (row.result == kResultOk) {
            ASSERT_NE(object, nullptr) << row.name;
            auto* unknown = static_cast<FUnknown*>(object);
            // One reference for the caller: a second and its release leave one, which the last
            // release takes.
            EXPECT_EQ(unknown->addRef(), 2u) << row.name;
            EXPECT_EQ(unknown->release(), 1u) << row.name;
            EXPECT_EQ(unknown->release(), 0u) << row.name;
        } else {
            EXPECT_EQ(object, nullptr) << row.name;
        }
    }
    // A null out-pointer is an invalid argument.
    EXPECT_EQ(module.factory->createInstance(cid.data(), IComponent::iid.data(), nullptr), kInvalidArgument);
}

// Class ids come from the identity text alone, so the same text gives the same id every time and a
// one-letter change gives another.
TEST(Factory, ClassIdsAreStableAndDistinct) {
    // Fixed for good: a host finds saved projects' plug-ins by this id.
    EXPECT_EQ(uid_text(class_id("velloran-labs.kiln")), "13078C6DEFAA8B4A68DC91C81DDEFBEA");
    EXPECT_EQ(uid_text(class_id("loom.test.gain")), uid_text(class_id("loom.test.gain")));
    EXPECT_NE(uid_text(class_id("loom.test.gain")), uid_text(class_id("loom.test.gaim")));
    // uid_text writes an id's 16 bytes as 32 uppercase hex digits.
    EXPECT_EQ(uid_text(IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
}

// The first feature word picks Fx or Instrument, with Fx also when there are no words, and later
// words add their mapped names; unknown words such as something-new are dropped, and filter adds
// nothing after equalizer.
TEST(Factory, SubCategoriesFollowTheFeatureWords) {
    struct Row {
        std::vector<std::string_view> features;
        const char* expected;
    };
    const Row rows[] = {
        {{"audio-effect", "distortion"}, "Fx|Distortion"},
        {{"audio-effect", "delay", "stereo"}, "Fx|Delay|Stereo"},
        {{"audio-effect"}, "Fx"},
        {{}, "Fx"},
        {{"instrument", "synthesizer", "mono"}, "Instrument|Synth|Mono"},
        {{"audio-effect", "equalizer", "filter"}, "Fx|EQ"},
        {{"audio-effect", "compressor"}, "Fx|Dynamics"},
        {{"audio-effect", "something-new", "surround"}, "Fx|Surround"},
    };
    for (const Row& row : rows) {
        // Only id and features are set; the other Identity fields keep their defaults.
        loom::Identity identity{.id = "x", .features = row.features};
        EXPECT_EQ(sub_categories(identity), row.expected);
    }
}

// The bundle and its inner module file give the same factory pointer; a path that does not exist
// gives a null factory and a non-empty error.
TEST(Factory, ModuleExportsItsFunctionsAndToleratesNestedEntries) {
    host::Module first(LOOM_TEST_BUNDLE_PATH);
    host::Module second(LOOM_TEST_MODULE_PATH); // the same module, entered again by its file path
    ASSERT_NE(first.factory, nullptr) << first.error;
    ASSERT_NE(second.factory, nullptr) << second.error;
    EXPECT_EQ(first.factory, second.factory);
    host::Module missing("/nonexistent/none.vst3");
    EXPECT_EQ(missing.factory, nullptr);
    EXPECT_FALSE(missing.error.empty());
}

// The bundle's moduleinfo.json must match this text byte for byte, indentation and trailing
// newline included, with the class id spliced in from uid_text.
TEST(Factory, ModuleInfoMatchesTheFactory) {
    std::ifstream file(std::string(LOOM_TEST_BUNDLE_PATH) + "/Contents/Resources/moduleinfo.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string expected = R"({
  "Name": "test_plugin",
  "Version": "1.2.3",
  "Factory Info": {
    "Vendor": "loom tests",
    "URL": "https://loom.invalid",
    "E-Mail": "",
    "Flags": {
      "Unicode": true,
      "Classes Discardable": false,
      "Component Non Discardable": false
    }
  },
  "Classes": [
    {
      "CID": ")" + uid_text(class_id("loom.test.gain")) +
                                 R"(",
      "Category": "Audio Module Class",
      "Name": "Test Gain",
      "Vendor": "loom tests",
      "Version": "1.2.3",
      "SDKVersion": "VST 3.7.14",
      "Sub Categories": ["Fx", "Tools", "Stereo"],
      "Class Flags": 0,
      "Cardinality": 2147483647
    }
  ]
}
)";
    EXPECT_EQ(text.str(), expected);
}

} // namespace
