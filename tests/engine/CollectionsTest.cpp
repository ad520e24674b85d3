/*
 * Tests the music collections of a TMusic, its systems and instruments. The tests cover starting
 * contents, index handling, deletion and removal, adding from files, stream bodies and damaged
 * input, and merging. A recurring theme is the sine wave given to key 0 of the first instrument.
 * CollectionBody builds bodies by hand as a label string, two 16-bit values, a 32-bit item count
 * and the item bodies back to back. Bodies written by SaveToStream through BodyOf are compared
 * with those built by hand and read back through LoadFromStream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/AudioSettings.h"
#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> Names(const TMusicCollection& c) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < c.Count(); ++i) names.push_back(c.GetItem(i)->Name);
  return names;
}

// Compares key 0's clip byte for byte with the whole SineWave table, and also requires the frame
// count to match.
bool HasSine(const TInstrument& inst) {
  const TWaveClip& clip = inst.Keys[0].Clip;
  return clip.Data && clip.Frames == SineWaveFrames &&
         std::memcmp(clip.Data.get(), SineWave.data(), sizeof(SineWave)) == 0;
}

// A collection body with an empty label and the given item bodies.
std::vector<uint8_t> CollectionBody(const std::vector<std::vector<uint8_t>>& items) {
  TByteWriter w;
  // The round-trip test shows the label as name and comment joined by a carriage return, so "\r"
  // gives both empty.
  WriteString("\r", w);
  w.WriteU16(0xFFFF);
  w.WriteU16(DocumentVersion);
  w.WriteI32(static_cast<int32_t>(items.size()));
  for (const auto& item : items) w.WriteBytes(item.data(), item.size());
  return w.Take();
}

std::vector<uint8_t> SystemBody(const std::string& name, int32_t group = 0) {
  TSystem s(nullptr, group);
  s.Name = name;
  return BodyOf(s);
}

// A new collection has group 0xFFFF, version 256 and a single item "-" owned by the music, which
// Delete(0) refuses to remove.
TEST(Collections, NewCollectionsHoldOneItemThatCannotBeDeleted) {
  TMusic music;
  for (TMusicCollection* c : {static_cast<TMusicCollection*>(music.Instruments.get()),
                              static_cast<TMusicCollection*>(music.Systems.get())}) {
    EXPECT_EQ(c->Group, 0xFFFF);
    EXPECT_EQ(c->Version, 256);
    ASSERT_EQ(c->Count(), 1);
    EXPECT_EQ(c->GetItem(0)->Name, "-");
    EXPECT_EQ(c->GetItem(0)->Group, 0);
    EXPECT_EQ(c->GetItem(0)->Owner, &music);
    EXPECT_FALSE(c->Delete(0));
    EXPECT_EQ(c->Count(), 1);
  }
  EXPECT_EQ(music.Instruments->KindName(), "Instruments");
  EXPECT_EQ(music.Systems->KindName(), "Systems");
  EXPECT_FALSE(music.Modified);
}

// Three systems "-", "one" and "seven" of groups 0, 0 and 7.
class ThreeSystems : public testing::Test {
protected:
  void SetUp() override {
    systems.Add(0);
    systems.Add(7);
    systems.GetSystem(1)->Name = "one";
    systems.GetSystem(2)->Name = "seven";
  }
  TMusic music;
  // This reference is declared after music, so it is bound only once music exists.
  TSystems& systems = *music.Systems;
};

TEST_F(ThreeSystems, AccessorsCountsAndStrings) {
  EXPECT_EQ(systems.GetSystem(1)->Name, "one");
  // An index outside the list, negatives and INT32_MIN included, yields item 0 rather than null.
  for (int32_t index : {3, 5, -1, INT32_MIN}) EXPECT_EQ(systems.GetSystem(index), systems.GetSystem(0)) << index;
  EXPECT_EQ(music.Instruments->GetInstrument(9), music.Instruments->GetInstrument(0));

  // Group -1 counts every item: 3 here, against 2 for group 0 and 1 for group 7.
  EXPECT_EQ(systems.CountOfGroup(-1), 3);
  EXPECT_EQ(systems.CountOfGroup(0), 2);
  EXPECT_EQ(systems.CountOfGroup(7), 1);
  // The "stale" entry must vanish, so FillStrings replaces the list instead of appending.
  TItemStrings strings{{"stale", nullptr}};
  systems.FillStrings(strings, 7);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0].Name, "seven");
  EXPECT_EQ(strings[0].Item, systems.GetSystem(2));
  systems.FillStrings(strings, -1);
  EXPECT_EQ(strings.size(), 3u);
  // Add keeps the low 16 bits of the group; -1 gives $FFFF.
  systems.Add(-1);
  EXPECT_EQ(systems.GetSystem(3)->Group, 0xFFFF);
  // Adding items and renaming them leave Modified unset; the DeleteAndRemove test shows only a
  // successful Delete sets it.
  EXPECT_FALSE(music.Modified);
}

TEST_F(ThreeSystems, DeleteAndRemove) {
  for (int32_t index : {3, -1, INT32_MIN}) EXPECT_FALSE(systems.Delete(index)) << index;
  EXPECT_FALSE(music.Modified);
  EXPECT_TRUE(systems.Delete(1));
  EXPECT_TRUE(music.Modified);
  EXPECT_EQ(Names(systems), (std::vector<std::string>{"-", "seven"}));
  // stranger points at the music but is not in the list, so Remove finds nothing and returns
  // false.
  TSystem stranger(&music, 0);
  EXPECT_FALSE(systems.Remove(&stranger));
  EXPECT_TRUE(systems.Remove(systems.GetSystem(0)));
  EXPECT_EQ(Names(systems), std::vector<std::string>{"seven"});
  // After Remove, "seven" is the only item left, and removing it is refused.
  EXPECT_FALSE(systems.Remove(systems.GetSystem(0)));
}

TEST(Collections, AddFromFile) {
  TTempDir dir;
  TMusic music;
  TSystem sys(nullptr, 0);
  sys.Name = "Pelog";
  sys.Offsets[3] = 0.5;
  sys.SaveToFile(dir.File("a.System"));
  TInstrument inst(nullptr, 0);
  inst.SaveToFile(dir.File("a.Instrument"));

  // A missing file and a file of the wrong kind both return an empty name, yet only the wrong kind
  // shows a box. Both still leave an empty item added.
  TErrorBoxCapture box;
  EXPECT_EQ(music.Systems->AddFromFile(dir.File("a.System")), "Pelog");
  EXPECT_EQ(music.Systems->GetSystem(1)->Offsets[3], 0.5);
  EXPECT_EQ(music.Systems->AddFromFile(dir.File("missing.System")), "");
  EXPECT_EQ(music.Systems->AddFromFile(dir.File("a.Instrument")), "");
  EXPECT_EQ(box.Texts, std::vector<std::string>{"Wrong file format for System!"});
  // The items added stay, empty.
  EXPECT_EQ(Names(*music.Systems), (std::vector<std::string>{"-", "Pelog", "", ""}));
  EXPECT_FALSE(music.Modified);
}

TEST(Collections, NewInstrumentsCarryTheSineAtTheSettingsRate) {
  // The rate is changed only around construction, so the expected 22050 shows the sine clip takes
  // the rate current when the music is built.
  SampleRate = 22050;
  TMusic music;
  SampleRate = 10000;
  const TInstrument& first = *music.Instruments->GetInstrument(0);
  ASSERT_TRUE(HasSine(first));
  EXPECT_EQ(first.Keys[0].Clip.Rate, 22050);
  EXPECT_EQ(first.Keys[0].Clip.Bits, 16);
  EXPECT_EQ(first.Keys[0].Clip.Channels, 2);
  EXPECT_EQ(first.SampledKeyCount(), 1);
  // The body stores the sine like any sample.
  const std::vector<uint8_t> body = BodyOf(*music.Instruments);
  // The size is the label, the count, one instrument item, and then the sine's frames at 4 bytes
  // each, two 16-bit channels.
  EXPECT_EQ(body.size(), (9u + 4) + (8 + 2 + 129) + 1 + 96 + SineWaveFrames * 4);
  // Instruments added later get nothing.
  music.Instruments->Add(0);
  EXPECT_EQ(music.Instruments->GetInstrument(1)->SampledKeyCount(), 0);
}

TEST(Collections, SineOnReadingByCountAndKeyZero) {
  const TFrames own = EightFrames();
  struct {
    int32_t Count;
    bool FirstHasKey0;
    bool WantSine;
  } const cases[] = {
      {0, false, true},  // the "-" item, as a new collection has
      {1, false, false}, {1, true, false}, {2, false, true}, {2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << (c.FirstHasKey0 ? " with" : " without") << " key 0");
    std::vector<std::vector<uint8_t>> items;
    for (int32_t i = 0; i < c.Count; ++i) {
      TInstrument inst(nullptr, 0);
      inst.Name = "i" + std::to_string(i);
      if (i == 0 && c.FirstHasKey0) inst.SetWave(0, own.data(), 8);
      items.push_back(BodyOf(inst));
    }
    TMusic music;
    // The extra item added beforehand must not survive, so loading replaces the items and the
    // count ends at max(Count, 1).
    music.Instruments->Add(0);
    LoadBody(*music.Instruments, CollectionBody(items));
    ASSERT_EQ(music.Instruments->Count(), std::max(c.Count, 1));
    const TInstrument& first = *music.Instruments->GetInstrument(0);
    EXPECT_EQ(first.Name, c.Count == 0 ? "-" : "i0");
    EXPECT_EQ(HasSine(first), c.WantSine);
    EXPECT_EQ(first.Keys[0].Clip.Frames, c.WantSine ? SineWaveFrames : (c.FirstHasKey0 ? 8 : 0));
    for (int32_t i = 1; i < c.Count; ++i) EXPECT_EQ(music.Instruments->GetInstrument(i)->SampledKeyCount(), 0);
  }
}

TEST(Collections, BodyRoundTripKeepsOrderAndLabel) {
  TMusic music;
  TSystems& systems = *music.Systems;
  systems.Name = "all";
  systems.Comment = "tunings";
  systems.Add(4);
  systems.GetSystem(1)->Name = "x";
  systems.GetSystem(1)->Offsets[0] = 1.0;
  const std::vector<uint8_t> body = BodyOf(systems);
  ASSERT_EQ(body.size(), (8u + 11) + 4 + (8 + 2 + 225) + (8 + 2 + 225));

  TMusic other;
  LoadBody(*other.Systems, body);
  EXPECT_EQ(other.Systems->Name, "all");
  EXPECT_EQ(other.Systems->Comment, "tunings");
  EXPECT_EQ(Names(*other.Systems), (std::vector<std::string>{"-", "x"}));
  EXPECT_EQ(other.Systems->GetSystem(1)->Group, 4);
  EXPECT_EQ(other.Systems->GetSystem(1)->Owner, &other);
  EXPECT_EQ(BodyOf(*other.Systems), body);
  EXPECT_FALSE(other.Modified);
}

TEST(Collections, DamagedBodiesChangeNothing) {
  const std::vector<uint8_t> good = CollectionBody({SystemBody("a"), SystemBody("b")});
  std::vector<std::vector<uint8_t>> damaged;
  // Truncated prefixes of length 0, 7, 14 and so on, each shorter than the good body.
  for (size_t n = 0; n < good.size(); n += 7) damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
  for (int32_t count : {-1, 3, INT32_MAX}) {
    std::vector<uint8_t> b = good;
    // Writes -1, 3 or INT32_MAX over bytes 9 to 12 of the good body.
    std::memcpy(b.data() + 8 + 1, &count, 4);
    damaged.push_back(b);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    TMusic music;
    music.Systems->Add(0);
    music.Systems->GetSystem(1)->Name = "kept";
    TByteReader r(damaged[i]);
    // Each damaged body must raise EReadError and leave both original items in place.
    EXPECT_THROW(music.Systems->LoadFromStream(r), EReadError) << i;
    EXPECT_EQ(Names(*music.Systems), (std::vector<std::string>{"-", "kept"})) << i;
  }
}

TEST(Collections, MergeDropsTheFirstItemRead) {
  TMusic music;
  music.Systems->Name = "mine";
  TByteWriter w;
  WriteString("theirs\rc", w);
  w.WriteU16(3);
  w.WriteU16(300);
  w.WriteI32(3);
  for (const char* n : {"a", "b", "c"}) {
    const std::vector<uint8_t> item = SystemBody(n, 2);
    w.WriteBytes(item.data(), item.size());
  }
  TByteReader r(w.Data());
  // The merge drops "a", the first item read, and keeps the existing "-" and the collection's own
  // name. It takes the group and version from the stream.
  music.Systems->MergeFromStream(r);
  EXPECT_EQ(Names(*music.Systems), (std::vector<std::string>{"-", "b", "c"}));
  EXPECT_EQ(music.Systems->Name, "mine");
  EXPECT_EQ(music.Systems->Group, 3);
  EXPECT_EQ(music.Systems->Version, 300);

  // The first instrument gets the sine when the merge adds anything.
  TMusic m2;
  // Clearing key 0 first means the sine found afterwards can only come from the merge.
  m2.Instruments->GetInstrument(0)->ClearWave(0);
  TInstrument inst(nullptr, 0);
  const std::vector<uint8_t> body = CollectionBody({BodyOf(inst)});
  TByteReader r2(body);
  m2.Instruments->MergeFromStream(r2);
  EXPECT_EQ(m2.Instruments->Count(), 1);
  EXPECT_TRUE(HasSine(*m2.Instruments->GetInstrument(0)));
}

}  // namespace
