// CFArray: values in order, held with the array's callbacks.

#include "owned.hpp"

#include <gtest/gtest.h>

namespace {

using loom::test::cf_string;
using loom::test::owned;

TEST(CfArray, HoldsValuesInOrderAndRetainsThem) {
    const auto first = cf_string("Soft");
    const auto second = cf_string("Hard");
    const void* values[] = {first.get(), second.get(), first.get()};
    {
        const auto array = owned(CFArrayCreate(nullptr, values, 3, &kCFTypeArrayCallBacks));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(CFGetTypeID(array.get()), CFArrayGetTypeID());
        ASSERT_EQ(CFArrayGetCount(array.get()), 3);
        EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 0), first.get());
        EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), second.get());
        EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 2), first.get());
        EXPECT_EQ(CFGetRetainCount(first.get()), 3);
        EXPECT_EQ(CFGetRetainCount(second.get()), 2);
    }
    // Freeing the array released everything it held.
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
    EXPECT_EQ(CFGetRetainCount(second.get()), 1);
}

TEST(CfArray, WithoutCallbacksHoldsPlainPointers) {
    const auto text = cf_string("x");
    int plain = 0;
    const void* values[] = {text.get(), &plain};
    {
        const auto array = owned(CFArrayCreate(nullptr, values, 2, nullptr));
        ASSERT_EQ(CFArrayGetCount(array.get()), 2);
        EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), &plain);
        EXPECT_EQ(CFGetRetainCount(text.get()), 1);
    }
    EXPECT_EQ(CFGetRetainCount(text.get()), 1);
}

TEST(CfArray, EmptyAndRefused) {
    const auto empty = owned(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFArrayGetCount(empty.get()), 0);
    const void* values[] = {nullptr};
    EXPECT_EQ(CFArrayCreate(nullptr, values, -1, &kCFTypeArrayCallBacks), nullptr);
    EXPECT_EQ(CFArrayCreate(nullptr, nullptr, 1, &kCFTypeArrayCallBacks), nullptr);
    EXPECT_DEATH(CFArrayGetValueAtIndex(empty.get(), 0), "CFArrayGetValueAtIndex: index out of range");
}

} // namespace
