// CFData: a copy of the bytes it was made from.

#include "owned.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using loom::test::owned;

TEST(CfData, CopiesTheBytes) {
    std::vector<UInt8> source = {'L', 'O', 'O', 'M', 0, 1, 0xFF};
    const auto data = owned(CFDataCreate(nullptr, source.data(), static_cast<CFIndex>(source.size())));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CFGetTypeID(data.get()), CFDataGetTypeID());
    source.assign(source.size(), 0); // the data keeps its own copy
    ASSERT_EQ(CFDataGetLength(data.get()), 7);
    const UInt8* bytes = CFDataGetBytePtr(data.get());
    EXPECT_EQ(std::vector<UInt8>(bytes, bytes + 7), (std::vector<UInt8>{'L', 'O', 'O', 'M', 0, 1, 0xFF}));
}

TEST(CfData, EmptyDataHasAPointerToNoBytes) {
    const UInt8 byte = 7;
    for (const UInt8* from : {static_cast<const UInt8*>(nullptr), &byte}) {
        const auto data = owned(CFDataCreate(nullptr, from, 0));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(CFDataGetLength(data.get()), 0);
        EXPECT_NE(CFDataGetBytePtr(data.get()), nullptr);
    }
}

TEST(CfData, RefusesBadArguments) {
    const UInt8 byte = 7;
    EXPECT_EQ(CFDataCreate(nullptr, &byte, -1), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 1), nullptr);
}

} // namespace
