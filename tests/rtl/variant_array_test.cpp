// Variant arrays (one and two dimensions, byte arrays) and value semantics.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace rtl {
namespace {

// Runs f and returns the message of any rtl Exception it throws, converted to UTF-8, or an empty
// string when f returns normally; exceptions of other types pass through, so the checks below can
// compare whole messages with plain string equality.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return ToUtf8(e.Message());
  }
  return "";
}

// Every check below compares the full text, so a change in the library's wording must be copied
// into these constants.
constexpr const char* kBounds = "Variant or safe array index out of bounds";
constexpr const char* kCreate = "Error creating variant or safe array";
constexpr const char* kInvalidArg = "Invalid argument";

TEST(VariantArray, OneDimensionWithBounds) {
  // The bounds list holds one low/high pair per dimension, so {1, 3} gives one dimension with
  // elements 1, 2 and 3; with varVariant elements each one starts as Empty.
  Variant a = VarArrayCreate({1, 3}, varVariant);
  // The array flag is combined with the element kind, so the reported type is varArray plus the
  // element's own code.
  EXPECT_EQ(a.VarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 1);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(a.GetElement(i).IsEmpty());
  a.SetElement(1, Variant(u"x"));
  a.SetElement(3, Variant(2.5));
  EXPECT_EQ(a.GetElement(1).AsString(), u"x");
  EXPECT_EQ(a.GetElement(3).VarType(), varDouble);
  EXPECT_TRUE(a.GetElement(2).IsEmpty());
  // Index 0 is below the low bound 1 and index 4 is above the high bound 3; asking for dimension 2
  // of a one-dimensional array is also a bounds error, but passing two indexes to it is an invalid
  // argument instead.
  EXPECT_EQ(ErrorOf([&] { a.GetElement(0); }), kBounds);
  EXPECT_EQ(ErrorOf([&] { a.SetElement(4, Variant(1)); }), kBounds);
  EXPECT_EQ(ErrorOf([&] { VarArrayLowBound(a, 2); }), kBounds);
  EXPECT_EQ(ErrorOf([&] { a.GetElement(1, 1); }), kInvalidArg);
}

TEST(VariantArray, NegativeAndEmptyBounds) {
  // Bounds may be negative: {-2, 2} gives five integer elements, indexed -2 through 2.
  Variant a = VarArrayCreate({-2, 2}, varInteger);
  EXPECT_EQ(VarArrayLowBound(a, 1), -2);
  a.SetElement(-2, Variant(9));
  EXPECT_EQ(a.GetElement(-2).AsInteger(), 9);
  // A high bound one below the low bound is accepted and makes an array with no elements, so every
  // index is out of range, even the low bound 0.
  Variant none = VarArrayCreate({0, -1}, varVariant);
  EXPECT_EQ(VarArrayHighBound(none, 1), -1);
  EXPECT_EQ(ErrorOf([&] { none.GetElement(0); }), kBounds);
}

TEST(VariantArray, TwoDimensions) {
  // Two pairs give two dimensions, rows 0..2 and columns 1..4, so 3 × 4 = 12 integer cells.
  Variant a = VarArrayCreate({0, 2, 1, 4}, varInteger);
  EXPECT_EQ(a.VarType(), varArray | varInteger);
  EXPECT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_EQ(VarArrayLowBound(a, 2), 1);
  EXPECT_EQ(VarArrayHighBound(a, 2), 4);
  // Every cell is distinct: write i*10+j everywhere, then read back.
  for (int i = 0; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) a.SetElement(i, j, Variant(i * 10 + j));
  for (int i = 0; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(a.GetElement(i, j).AsInteger(), i * 10 + j);
  // Typed elements convert what is stored into them.
  a.SetElement(2, 4, Variant(u"7"));
  // The text "7" is converted to Integer when it is stored, so reading it back gives varInteger,
  // not a string.
  EXPECT_EQ(a.GetElement(2, 4).VarType(), varInteger);
  EXPECT_EQ(a.GetElement(2, 4).AsInteger(), 7);
  // Text that cannot be read as an integer is rejected when it is stored, with an error naming
  // both kinds.
  EXPECT_EQ(ErrorOf([&] { a.SetElement(0, 1, Variant(u"x")); }),
            "Could not convert variant of type (UnicodeString) into type (Integer)");
  // Row 3 is past the high bound 2 and column 0 is below the low bound 1; a single index on a
  // two-dimensional array is an invalid argument, not a bounds error.
  EXPECT_EQ(ErrorOf([&] { a.GetElement(3, 1); }), kBounds);
  EXPECT_EQ(ErrorOf([&] { a.GetElement(0, 0); }), kBounds);
  EXPECT_EQ(ErrorOf([&] { a.GetElement(0); }), kInvalidArg);
  EXPECT_EQ(ErrorOf([&] { VarArrayHighBound(a, 3); }), kBounds);
}

TEST(VariantArray, CreationErrors) {
  // Creation fails for an odd count of bounds, for three dimensions, for a high bound more than
  // one below its low bound, for Null as the element kind, and for an element kind that already
  // carries the array flag.
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({0}, varVariant); }), kCreate);
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({0, 1, 0, 1, 0, 1}, varVariant); }), kCreate);
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({3, 1}, varVariant); }), kCreate);
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({0, 1}, varNull); }), kCreate);
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({0, 1}, varArray | varByte); }), kCreate);
  // The creation failure is thrown as EVariantArrayCreateError.
  EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantArrayCreateError);
}

TEST(VariantArray, NonArrays) {
  // Scalars and Null report zero dimensions instead of failing, but asking them for bounds,
  // elements or byte storage is an invalid argument.
  EXPECT_EQ(VarArrayDimCount(Variant(5)), 0);
  EXPECT_EQ(VarArrayDimCount(Variant::Null()), 0);
  EXPECT_EQ(ErrorOf([] { VarArrayLowBound(Variant(5), 1); }), kInvalidArg);
  EXPECT_EQ(ErrorOf([] { Variant(5).GetElement(0); }), kInvalidArg);
  EXPECT_EQ(ErrorOf([] { Variant(5).ByteArrayData(); }), kInvalidArg);
}

TEST(VariantArray, VarArrayOfHoldsAnyKindsFromZero) {
  // VarArrayOf builds a zero-based, one-dimensional array of Variant elements, so four items give
  // bounds 0..3; an element may itself be an array and is read with a second GetElement.
  Variant inner = VarArrayOf({1, 2});
  Variant a = VarArrayOf({Variant(u"J"), Variant::Null(), Variant(3.5), inner});
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);
  EXPECT_EQ(a.GetElement(0).VarType(), varUString);
  EXPECT_TRUE(a.GetElement(1).IsNull());
  EXPECT_EQ(a.GetElement(3).GetElement(1).AsInteger(), 2);
  // An empty list gives high bound -1, one below the low bound 0.
  EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(VariantArray, ByteArraysFromZero) {
  const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  // VarFromBytes yields a zero-based varArray|varByte, so four bytes give bounds 0..3 and a
  // ByteArraySize of 4.
  Variant b = VarFromBytes(bytes, sizeof bytes);
  EXPECT_EQ(b.VarType(), varArray | varByte);
  EXPECT_EQ(VarArrayLowBound(b, 1), 0);
  EXPECT_EQ(VarArrayHighBound(b, 1), 3);
  ASSERT_EQ(b.ByteArraySize(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(b.ByteArrayData(), b.ByteArrayData() + 4),
            std::vector<uint8_t>(bytes, bytes + 4));
  EXPECT_EQ(b.GetElement(3).VarType(), varByte);
  // Elements read as unsigned Byte values, so 0xFF gives 255, not -1.
  EXPECT_EQ(b.GetElement(3).AsInteger(), 255);
  // Raw writes and element writes see the same storage.
  b.ByteArrayData()[1] = 0x41;
  // Writing 0x41 at offset 1 through ByteArrayData shows up in GetElement(1).
  EXPECT_EQ(b.GetElement(1).AsInteger(), 0x41);
  // Stored values are converted to Byte, so the text "66" becomes byte 66.
  b.SetElement(2, Variant(u"66"));
  EXPECT_EQ(b.ByteArrayData()[2], 66);
  // 256 is one past the Byte range; it is reported as an overflow, not wrapped to 0.
  EXPECT_EQ(ErrorOf([&] { b.SetElement(0, Variant(256)); }),
            "Overflow while converting variant of type (Integer) into type (Byte)");
  EXPECT_EQ(VarToBytes(b), (std::vector<uint8_t>{0x00, 0x41, 66, 0xFF}));
}

TEST(VariantArray, ByteArrayEdgeCases) {
  // A byte array of length zero has no storage, so ByteArrayData returns nullptr, and its bounds
  // are 0..-1.
  Variant empty = VarFromBytes(nullptr, 0);
  EXPECT_EQ(empty.ByteArraySize(), 0u);
  EXPECT_EQ(empty.ByteArrayData(), nullptr);
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
  EXPECT_TRUE(VarToBytes(empty).empty());
  // VarToBytes turns Null and Empty into an empty vector instead of failing.
  EXPECT_TRUE(VarToBytes(Variant::Null()).empty());
  EXPECT_TRUE(VarToBytes(Variant()).empty());
  // A Variant array is converted to Byte element by element: the text "3" becomes 3, while 300
  // overflows.
  EXPECT_EQ(VarToBytes(VarArrayOf({1, 2, u"3"})), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ErrorOf([] { VarToBytes(VarArrayOf({1, 300})); }),
            "Overflow while converting variant of type (Integer) into type (Byte)");
  EXPECT_EQ(ErrorOf([] { VarToBytes(Variant(5)); }),
            "Could not convert variant of type (Integer) into type (Array Byte)");
  // ByteArrayData needs a one-dimensional byte array; an array of Variant elements and a
  // two-dimensional byte array both fail.
  EXPECT_EQ(ErrorOf([] { VarArrayOf({1}).ByteArrayData(); }), kInvalidArg);
  EXPECT_EQ(ErrorOf([] { VarArrayCreate({0, 1, 0, 1}, varByte).ByteArrayData(); }), kInvalidArg);
  Variant created = VarArrayCreate({0, 2}, varByte);
  // A newly created byte array is zero-filled: bounds {0, 2} give three zero bytes.
  EXPECT_EQ(VarToBytes(created), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(VariantArray, RedimKeepsElements) {
  const uint8_t bytes[] = {1, 2, 3};
  Variant b = VarFromBytes(bytes, 3);
  // VarArrayRedim sets a new high bound and keeps existing elements: high bound 4 on bytes 1,2,3
  // appends two zeros, and high bound 0 keeps only the first byte.
  VarArrayRedim(b, 4);
  EXPECT_EQ(VarToBytes(b), (std::vector<uint8_t>{1, 2, 3, 0, 0}));
  VarArrayRedim(b, 0);
  EXPECT_EQ(VarToBytes(b), (std::vector<uint8_t>{1}));
  // Only the last dimension is resized: {0,1,0,0} is 2×1, and redim to 2 makes it 2×3; cell (1,0)
  // keeps 7 and the new cells start Empty.
  Variant grid = VarArrayCreate({0, 1, 0, 0}, varVariant);
  grid.SetElement(1, 0, Variant(7));
  VarArrayRedim(grid, 2);
  EXPECT_EQ(VarArrayHighBound(grid, 2), 2);
  EXPECT_EQ(grid.GetElement(1, 0).AsInteger(), 7);
  EXPECT_TRUE(grid.GetElement(1, 2).IsEmpty());
  // A high bound of -5 is more than one below the low bound 0, so redim fails with the creation
  // error.
  EXPECT_EQ(ErrorOf([&] { VarArrayRedim(b, -5); }), kCreate);
}

TEST(VariantValueSemantics, CopiesAreIndependent) {
  Variant a = VarArrayOf({1, u"two"});
  Variant copy = a;
  // Writing through the copy leaves the original's element unchanged, so copying duplicates the
  // array contents.
  copy.SetElement(0, Variant(100));
  EXPECT_EQ(a.GetElement(0).AsInteger(), 1);
  EXPECT_EQ(copy.GetElement(0).AsInteger(), 100);

  const uint8_t bytes[] = {9, 8};
  Variant b = VarFromBytes(bytes, 2);
  Variant bcopy;
  bcopy = b;
  bcopy.ByteArrayData()[0] = 0;
  EXPECT_EQ(b.ByteArrayData()[0], 9);
  // After copy assignment the two byte arrays use different buffers.
  EXPECT_NE(b.ByteArrayData(), bcopy.ByteArrayData());
}

TEST(VariantValueSemantics, MoveLeavesTheSourceEmpty) {
  Variant s(String(100, u'x'));
  // A move leaves the source Empty, both for construction and for assignment over an existing
  // value.
  Variant moved = std::move(s);
  EXPECT_TRUE(s.IsEmpty());  // NOLINT(bugprone-use-after-move): documented state
  EXPECT_EQ(moved.AsString().size(), 100u);

  Variant arr = VarArrayOf({1, 2, 3});
  Variant target(u"old");
  target = std::move(arr);
  EXPECT_TRUE(arr.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(VarArrayHighBound(target, 1), 2);
}

TEST(VariantValueSemantics, SelfAssignmentAndReassignment) {
  Variant v = VarArrayOf({u"a", VarArrayOf({u"b"})});
  const Variant& same = v;
  // Assigning a Variant to itself must keep its nested array intact.
  v = same;
  EXPECT_EQ(v.GetElement(1).GetElement(0).AsString(), u"b");
  // Replace an array by a string, a string by a number, and clear: every old
  // value must be released (AddressSanitizer reports any leak).
  v = Variant(String(50, u'y'));
  v = Variant(3);
  EXPECT_EQ(v.AsInteger(), 3);
  v.Clear();
  EXPECT_TRUE(v.IsEmpty());
  // All 100 elements copy the same nested array; shrinking to 10 destroys the rest, and each
  // survivor still holds its own byte array.
  std::vector<Variant> many(100, VarArrayOf({u"payload", 1.5, VarFromBytes("abc", 3)}));
  many.resize(10);
  EXPECT_EQ(VarToBytes(many[9].GetElement(2)), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace rtl
