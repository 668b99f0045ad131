// CFMutableDictionary: keys by content, contents retained while held and released when
// replaced or when the dictionary goes.

#include "owned.hpp"

#include <gtest/gtest.h>

namespace {

using loom::test::cf_number;
using loom::test::cf_string;
using loom::test::owned;
using loom::test::Owned;

Owned<CFMutableDictionaryRef> type_dictionary() {
    return owned(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

TEST(CfDictionary, StoresAndFindsValues) {
    const auto dict = type_dictionary();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(CFGetTypeID(dict.get()), CFDictionaryGetTypeID());
    const auto name = cf_string("name");
    const auto data = cf_string("data");
    const auto untitled = cf_string("Untitled");
    const auto version = cf_number(kCFNumberSInt32Type, SInt32{0});
    CFDictionarySetValue(dict.get(), name.get(), untitled.get());
    CFDictionarySetValue(dict.get(), data.get(), version.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 2);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), name.get()), untitled.get());
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), data.get()), version.get());
    const auto missing = cf_string("type");
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), missing.get()), nullptr);
}

TEST(CfDictionary, StringKeysCompareByText) {
    const auto dict = type_dictionary();
    const auto key = cf_string("manufacturer");
    const auto same_text = cf_string("manufacturer");
    const auto other_text = cf_string("Manufacturer");
    const auto first = cf_number(kCFNumberSInt32Type, SInt32{1});
    const auto second = cf_number(kCFNumberSInt32Type, SInt32{2});
    ASSERT_NE(key.get(), same_text.get());
    CFDictionarySetValue(dict.get(), key.get(), first.get());
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), same_text.get()), first.get());
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), other_text.get()), nullptr);
    // Setting through an equal key replaces the value and keeps the key already held.
    CFDictionarySetValue(dict.get(), same_text.get(), second.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 1);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), key.get()), second.get());
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);
    EXPECT_EQ(CFGetRetainCount(same_text.get()), 1);
}

TEST(CfDictionary, NumberKeysCompareByValue) {
    const auto dict = type_dictionary();
    const auto three = cf_number(kCFNumberSInt32Type, SInt32{3});
    const auto value = cf_string("three");
    CFDictionarySetValue(dict.get(), three.get(), value.get());
    struct Probe {
        const char* name;
        Owned<CFNumberRef> key;
        bool found;
    };
    const Probe probes[] = {
        {"SameTypeAndValue", cf_number(kCFNumberSInt32Type, SInt32{3}), true},
        {"WiderInteger", cf_number(kCFNumberSInt64Type, SInt64{3}), true},
        {"WholeDouble", cf_number(kCFNumberFloat64Type, 3.0), true},
        {"OtherValue", cf_number(kCFNumberSInt32Type, SInt32{4}), false},
        {"Fraction", cf_number(kCFNumberFloat64Type, 3.5), false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_EQ(CFDictionaryGetValue(dict.get(), probe.key.get()), probe.found ? value.get() : nullptr);
    }
    const auto text_key = cf_string("3");
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), text_key.get()), nullptr);
}

TEST(CfDictionary, OwnsWhatItHolds) {
    const auto key = cf_string("data");
    const auto old_value = cf_string("old");
    const auto new_value = cf_string("new");
    {
        const auto dict = type_dictionary();
        CFDictionarySetValue(dict.get(), key.get(), old_value.get());
        EXPECT_EQ(CFGetRetainCount(key.get()), 2);
        EXPECT_EQ(CFGetRetainCount(old_value.get()), 2);
        // Replacing a value releases the old one.
        CFDictionarySetValue(dict.get(), key.get(), new_value.get());
        EXPECT_EQ(CFGetRetainCount(old_value.get()), 1);
        EXPECT_EQ(CFGetRetainCount(new_value.get()), 2);
        // Setting the value it already holds changes no count.
        CFDictionarySetValue(dict.get(), key.get(), new_value.get());
        EXPECT_EQ(CFGetRetainCount(new_value.get()), 2);
    }
    // Freeing the dictionary releases its keys and values.
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
    EXPECT_EQ(CFGetRetainCount(new_value.get()), 1);
}

TEST(CfDictionary, WithoutCallbacksHoldsPlainPointers) {
    const auto dict = owned(CFDictionaryCreateMutable(nullptr, 4, nullptr, nullptr));
    const auto key = cf_string("k");
    const auto same_text = cf_string("k");
    int value = 0;
    CFDictionarySetValue(dict.get(), key.get(), &value);
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), key.get()), &value);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), same_text.get()), nullptr); // identity only
}

TEST(CfDictionary, RefusesNegativeCapacity) {
    EXPECT_EQ(CFDictionaryCreateMutable(nullptr, -1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks),
              nullptr);
}

} // namespace
