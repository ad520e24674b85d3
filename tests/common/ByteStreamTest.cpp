#include <gtest/gtest.h>

#include <limits>

#include "common/ByteStream.h"

namespace {

TEST(ByteStream, LittleEndianRoundTrip) {
  TByteWriter w;
  w.WriteU8(0xAB);
  w.WriteI16(-2);
  w.WriteU32(0x01020304u);
  w.WriteI64(-3);
  w.WriteDouble(0.5);
  w.WriteZeros(2);
  const std::vector<uint8_t> expectedStart = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01};
  ASSERT_GE(w.Size(), expectedStart.size());
  EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), w.Data().begin()));

  TByteReader r(w.Data());
  EXPECT_EQ(r.ReadU8(), 0xAB);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadU32(), 0x01020304u);
  EXPECT_EQ(r.ReadI64(), -3);
  EXPECT_EQ(r.ReadDouble(), 0.5);
  EXPECT_EQ(r.ReadU16(), 0);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.ReadU8(), EReadError);
}

TEST(ByteStream, ShortReadsFailWithoutMoving) {
  const std::vector<uint8_t> data = {1, 2, 3};
  TByteReader r(data);
  EXPECT_THROW(r.ReadU32(), EReadError);
  EXPECT_EQ(r.Position(), 0u);
  EXPECT_EQ(r.ReadU16(), 0x0201);
  EXPECT_THROW(r.Skip(2), EReadError);
  EXPECT_THROW(r.Seek(4), EReadError);
}

TEST(ByteStream, CountsAreCheckedAgainstWhatIsLeft) {
  const std::vector<uint8_t> data(16, 0);
  TByteReader r(data);
  EXPECT_NO_THROW(r.RequireItems(4, 4));
  EXPECT_THROW(r.RequireItems(5, 4), EReadError);
  EXPECT_THROW(r.RequireItems(-1, 1), EReadError);
  EXPECT_THROW(r.RequireItems(std::numeric_limits<int64_t>::max(), 8), EReadError);
  EXPECT_NO_THROW(r.RequireItems(1000000, 0));
}

// A sharing writer holds the blocks by reference where they stand; the pieces give the
// bytes a plain writer writes, and a reader of them hands the blocks back there.
TEST(ByteStream, SharedBlocksStandWhereTheyWereWritten) {
  const auto a = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{10, 11, 12});
  const auto b = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{20, 21});
  const auto write = [&](TByteWriter& w) {
    w.WriteShared(a, a->data(), a->size());  // before every own byte
    w.WriteU8(1);
    w.WriteShared(b, b->data(), b->size());
    w.WriteShared(a, a->data(), a->size());  // two blocks together
    w.WriteU16(0x0302);
    w.WriteShared(b, b->data(), b->size());  // after the last own byte
  };
  TByteWriter plain;
  write(plain);
  TByteWriter sharing(TByteWriter::wmShare);
  sharing.Reserve(100);
  write(sharing);
  EXPECT_EQ(sharing.Size(), plain.Size());
  const TSharedBytes shared = sharing.TakeShared();
  EXPECT_EQ(shared.Own(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(shared.Size(), plain.Data().size());
  EXPECT_EQ(shared.Join(), plain.Data());
  EXPECT_EQ(shared.Pieces().size(), 6u);

  TByteReader r(shared);
  EXPECT_EQ(r.TakeShared(2), nullptr);  // another size
  const TSharedBlock* first = r.TakeShared(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Bytes(), a->data());
  EXPECT_EQ(r.TakeShared(2), nullptr);  // not before the own byte has been read
  EXPECT_EQ(r.ReadU8(), 1);
  EXPECT_NE(r.TakeShared(2), nullptr);
  EXPECT_NE(r.TakeShared(3), nullptr);
  EXPECT_EQ(r.ReadU16(), 0x0302);
  EXPECT_NE(r.TakeShared(2), nullptr);
  EXPECT_EQ(r.TakeShared(2), nullptr);
  EXPECT_TRUE(r.AtEnd());
  // A plain reader of the joined bytes has no blocks to hand out.
  const std::vector<uint8_t> joined = shared.Join();
  TByteReader p(joined);
  EXPECT_EQ(p.TakeShared(3), nullptr);
}

}  // namespace
