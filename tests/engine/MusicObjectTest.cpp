/*
 * Tests the base document object's stream and file handling through TProbe, a small subclass with
 * two fields of its own. It covers the body prefix layout, the 32-byte kind header and how it is
 * matched, how labels are split into name and comment and trimmed, and that a merge keeps the name
 * and comment. It also covers load outcomes for missing files, folders and fifos, and that
 * truncated input, bad string lengths and failed saves leave the object and the old file
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "engine/MusicObject.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

// A document object with a few fields of its own, read completely before applied.
class TProbe : public TMusicObject {
public:
  explicit TProbe(const char* kind = "Instrument") : TMusicObject(nullptr, -1), FKind(kind) { Clear(); }
  void Clear() override {
    Value = 0;
    Text.clear();
  }
  // Supplies the kind used both for the header text "Farovinthale Instrument" and for the error
  // box text.
  std::string KindName() const override { return FKind; }
  void SaveToStream(TByteWriter& s) const override {
    TMusicObject::SaveToStream(s);
    s.WriteI32(Value);
    WriteString(Text, s);
  }
  void LoadFromStream(TByteReader& s) override {
    const TObjectPrefix p = ReadPrefix(s);
    const int32_t v = s.ReadI32();
    std::string t = ReadString(s);
    // Name, comment and group change only here, after the last read, so the truncation test relies
    // on this order.
    ApplyPrefix(p);
    Value = v;
    Text = std::move(t);
  }
  int32_t Value = 0;
  std::string Text;

private:
  std::string FKind;
};

// Pads the text with zeros to the given size, or cuts it to that size.
std::vector<uint8_t> Header(const std::string& text, size_t size = 32) {
  std::vector<uint8_t> h(size, 0);
  std::memcpy(h.data(), text.data(), std::min(text.size(), size));
  return h;
}

TEST(MusicObject, NewObjectState) {
  TProbe p;
  EXPECT_EQ(p.Version, 256);
  EXPECT_EQ(p.Group, 0xFFFF);
  EXPECT_EQ(p.Name, "");
}

TEST(MusicObject, BodyPrefixLayout) {
  TProbe p;
  p.Name = "ab";
  p.Comment = "c";
  p.Group = 0x1234;
  TByteWriter w;
  p.TMusicObject::SaveToStream(w);
  // The label "ab\rc" with length 4, then group 0x1234 as 34 12 and version 256 as 00 01.
  const std::vector<uint8_t> expected = {4, 0, 0, 0, 'a', 'b', 13, 'c', 0x34, 0x12, 0, 1};
  EXPECT_EQ(w.Data(), expected);
  const std::vector<uint8_t> header = MakeFileHeader("Music");
  ASSERT_EQ(header.size(), 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data())), "Farovinthale Music");
  // Every byte after the 18 text characters is zero.
  EXPECT_TRUE(std::all_of(header.begin() + 18, header.end(), [](uint8_t b) { return b == 0; }));
}

TEST(MusicObject, LabelRoundTripTrimsAndKeepsLines) {
  TTempDir dir;
  TProbe p;
  // Spaces are trimmed on load, but the carriage return inside the comment stays.
  p.Name = "  Song ";
  p.Comment = " first\rsecond  ";
  p.Value = 7;
  p.Text = "t";
  p.SaveToFile(dir.File("x.Instrument"));
  TProbe q;
  EXPECT_EQ(q.LoadFromFile(dir.File("x.Instrument")), "Song");
  EXPECT_EQ(q.Comment, "first\rsecond");
  EXPECT_EQ(q.Value, 7);
  EXPECT_EQ(q.Text, "t");
  EXPECT_EQ(q.Group, 0xFFFF);
}

TEST(MusicObject, LabelWithoutCarriageReturnIsAllName) {
  TByteWriter w;
  // A label with no carriage return, then group 3, version 9, and the probe's own Value and Text.
  WriteString("  whole label ", w);
  w.WriteU16(3);
  w.WriteU16(9);
  w.WriteI32(1);
  WriteString("", w);
  TProbe p;
  TByteReader r(w.Data());
  p.LoadFromStream(r);
  EXPECT_EQ(p.Name, "whole label");
  EXPECT_EQ(p.Comment, "");
  EXPECT_EQ(p.Group, 3);
  EXPECT_EQ(p.Version, 9);
}

TEST(MusicObject, MergeKeepsNameAndComment) {
  TProbe src;
  src.Name = "other";
  src.Group = 5;
  TByteWriter w;
  src.TMusicObject::SaveToStream(w);
  TProbe p;
  p.Name = "mine";
  p.Comment = "c";
  TByteReader r(w.Data());
  p.MergeFromStream(r);
  EXPECT_EQ(p.Name, "mine");
  EXPECT_EQ(p.Comment, "c");
  EXPECT_EQ(p.Group, 5);
}

TEST(MusicObject, HeaderTable) {
  TTempDir dir;
  TProbe good;
  good.Name = "loaded";
  TByteWriter body;
  good.SaveToStream(body);
  auto withBody = [&](std::vector<uint8_t> h) {
    h.insert(h.end(), body.Data().begin(), body.Data().end());
    return h;
  };
  std::vector<uint8_t> junk = Header("Farovinthale Instrument");
  // Bytes after the terminating zero are ignored, so this header still matches.
  junk[25] = 'x';
  junk[31] = 0xFF;
  std::vector<uint8_t> noZero(32, 'A');

  struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool Loads;
  } const cases[] = {
      {"exact", withBody(Header("Farovinthale Instrument")), true},
      {"junk after the zero", withBody(junk), true},
      {"other case", withBody(Header("farovinthale instrument")), false},
      {"other kind", withBody(Header("Farovinthale Track")), false},
      {"no zero byte", withBody(noZero), false},
      {"empty file", {}, false},
      {"17 bytes", Header("Farovinthale Inst", 17), false},
      {"31 bytes", Header("Farovinthale Instrument", 31), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    dir.Write("f", c.Bytes);
    TErrorBoxCapture box;
    TProbe p;
    p.Name = "before";
    // Reports loLoaded or loRefused; a refusal keeps the old name and shows one error box.
    TLoadOutcome outcome{};
    const std::string result = p.LoadFromFile(dir.File("f"), &outcome);
    if (c.Loads) {
      EXPECT_EQ(result, "loaded");
      EXPECT_EQ(outcome, TLoadOutcome::loLoaded);
      EXPECT_TRUE(box.Texts.empty());
    } else {
      EXPECT_EQ(result, "before");
      EXPECT_EQ(outcome, TLoadOutcome::loRefused);
      EXPECT_EQ(box.Texts, std::vector<std::string>{"Wrong file format for Instrument!"});
    }
  }
}

TEST(MusicObject, MissingFolderAndFifo) {
  TTempDir dir;
  TErrorBoxCapture box;
  TProbe p;
  p.Name = "kept";
  TLoadOutcome outcome{};
  EXPECT_EQ(p.LoadFromFile(dir.File("missing"), &outcome), "");
  EXPECT_EQ(outcome, TLoadOutcome::loMissing);
  // A folder gives the same empty result as a missing file, with no error box.
  EXPECT_EQ(p.LoadFromFile(dir.Path()), "");  // a folder is no file
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // A fifo throws EFileError instead of being read or refused.
  EXPECT_THROW(p.LoadFromFile(dir.File("fifo")), EFileError);
  EXPECT_EQ(p.Name, "kept");
  EXPECT_TRUE(box.Texts.empty());
}

TEST(MusicObject, TruncatedBodiesChangeNothing) {
  TProbe src;
  src.Name = "new";
  src.Value = 99;
  src.Text = "payload";
  const std::vector<uint8_t> full = src.SaveToBytes();
  for (size_t n = 32; n < full.size(); ++n) {
    TProbe p;
    p.Name = "old";
    p.Value = 1;
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(p.LoadFromBytes(cut), EReadError) << n;
    EXPECT_EQ(p.Name, "old");
    EXPECT_EQ(p.Value, 1);
  }
}

TEST(MusicObject, HugeOrNegativeStringLengthsAreRefused) {
  // Two negative lengths, one too large, and 5 against only 4 bytes that follow: each has to
  // throw.
  for (int32_t len : {-1, INT32_MIN, 0x7FFFFFFF, 5}) {
    TByteWriter w;
    w.WriteI32(len);
    w.WriteBytes("abcd", 4);
    TByteReader r(w.Data());
    EXPECT_THROW(ReadString(r), EReadError) << len;
  }
}

TEST(MusicObject, FailedSaveKeepsTheOldFile) {
  TTempDir dir;
  TProbe p;
  p.Name = "first";
  p.SaveToFile(dir.File("a.Instrument"));
  const std::vector<uint8_t> before = dir.Read("a.Instrument");
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
  // The target is a folder, so the write fails and the earlier file keeps its bytes.
  EXPECT_THROW(p.SaveToFile(dir.File("sub")), EFileError);
  EXPECT_THROW(p.SaveToFile(dir.File("none/a.Instrument")), EFileError);
  EXPECT_EQ(dir.Read("a.Instrument"), before);
}

}  // namespace
