// Reference counts and type identification common to every CoreFoundation object.

#include "owned.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using loom::test::cf_number;

struct Sample {
    const char* name;
    CFTypeRef ref;
    CFTypeID expected_type;
};

// One object of each kind, each with a count of 1.
class EveryKind : public ::testing::Test {
protected:
    static std::vector<Sample> samples() {
        const UInt8 bytes[] = {1, 2, 3};
        const SInt32 seven = 7;
        const void* values[] = {nullptr};
        return {
            {"Dictionary",
             CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks),
             CFDictionaryGetTypeID()},
            {"Number", CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven), CFNumberGetTypeID()},
            {"String", CFStringCreateWithCString(nullptr, "text", kCFStringEncodingUTF8), CFStringGetTypeID()},
            {"Data", CFDataCreate(nullptr, bytes, 3), CFDataGetTypeID()},
            {"Array", CFArrayCreate(nullptr, values, 0, &kCFTypeArrayCallBacks), CFArrayGetTypeID()},
        };
    }
};

TEST_F(EveryKind, CountsReferencesAndFreesAtZero) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        ASSERT_NE(sample.ref, nullptr);
        EXPECT_EQ(CFGetRetainCount(sample.ref), 1);
        EXPECT_EQ(CFRetain(sample.ref), sample.ref);
        EXPECT_EQ(CFRetain(sample.ref), sample.ref);
        EXPECT_EQ(CFGetRetainCount(sample.ref), 3);
        CFRelease(sample.ref);
        EXPECT_EQ(CFGetRetainCount(sample.ref), 2);
        CFRelease(sample.ref);
        CFRelease(sample.ref); // frees it: the leak checker of the sanitizer build sees the rest
    }
}

TEST_F(EveryKind, TellsTheFiveKindsApart) {
    std::set<CFTypeID> ids;
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(CFGetTypeID(sample.ref), sample.expected_type);
        ids.insert(CFGetTypeID(sample.ref));
        CFRelease(sample.ref);
    }
    EXPECT_EQ(ids.size(), 5u);
}

TEST(CfObject, ReleasingNullEndsTheProcess) { EXPECT_DEATH(CFRelease(nullptr), "CFRelease: NULL object"); }

TEST(CfObject, WrongKindEndsTheProcess) {
    const auto number = cf_number(kCFNumberSInt32Type, 1);
    EXPECT_DEATH(CFStringGetLength(reinterpret_cast<CFStringRef>(number.get())),
                 "CFStringGetLength: object of another type");
}

} // namespace
