/*
 * Checks the little-endian reader and writer, their length-prefixed string fields and the line
 * splitting. The reader tests feed hand-made bytes, while the writer test reads its own output
 * back, so both sides must agree on the layout.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"

using namespace zelk;

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
    Bytes b = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x10};
    ByteReader r(b);
    EXPECT_EQ(r.u32(), 0x04030201u);
    EXPECT_EQ(r.i16(), -1);
    EXPECT_TRUE(r.ok());
    // Four plus two of the seven bytes are consumed, so this read fails at offset 6. The u8 below
    // returns 0 although 0x10 is still there.
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0u);  // failure is sticky: nothing more is read
    EXPECT_NE(r.error().find("offset 6"), std::string::npos);
}

TEST(ByteReader, PStringClampsLengthToCapacityAndConsumesField) {
    struct Case {
        Bytes field;
        std::size_t capacity;
        std::string expected;
    } cases[] = {
        {{3, 'a', 'b', 'c', 0, 0}, 5, "abc"},
        {{200, 'a', 'b', 'c', 'd', 'e'}, 5, "abcde"},  // length byte above capacity
        {{0, 'x', 'x'}, 2, ""},
    };
    for (const auto& c : cases) {
        Bytes data = c.field;
        data.push_back(0x7E);
        ByteReader r(data);
        EXPECT_EQ(r.pstring(c.capacity), c.expected);
        EXPECT_EQ(r.u8(), 0x7E) << "field must be consumed whole";
    }
}

TEST(ByteReader, PStringOfTruncatedFieldFails) {
    Bytes b = {5, 'a', 'b'};
    ByteReader r(b);
    EXPECT_EQ(r.pstring(5), "");
    EXPECT_FALSE(r.ok());
}

TEST(ByteWriter, RoundTripsEveryWidthAndPads) {
    ByteWriter w;
    w.i32(-5);
    w.u16(0xBEEF);
    w.f64(46000.25);
    w.pstring("hello world", 5);
    // The fields take 4 + 2 + 8 + 6 = 20 bytes, the string being cut to five characters behind its
    // length byte. Padding doubles that, and the patch overwrites the leading -5 in place.
    w.padTo(40);
    w.patchU32(0, 77);
    ByteReader r(w.data());
    EXPECT_EQ(r.i32(), 77);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_DOUBLE_EQ(r.f64(), 46000.25);
    EXPECT_EQ(r.pstring(5), "hello");
    EXPECT_EQ(w.data().size(), 40u);
}

TEST(Lines, SplitsCrLfAndToleratesLoneTerminators) {
    EXPECT_EQ(splitLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(splitLines("a\r\n\r\nc"), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(splitLines("a\nb\rc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_EQ(joinCrLf({"x", "y"}), "x\r\ny\r\n");
}
