/*
 * Computes the tracks dialog's row geometry, tap zones, function-key labels and layout, and
 * carries out its commands on TMusic. A command that reads a file first loads it into a local
 * object and saves it into shared bytes with no lock held. It then takes the lock only to load
 * those bytes into the music, so a file that fails the check changes nothing. Exports take their
 * bytes through TakeBytes and write the file after TakeBytes returns.
 */
#include "ui/TracksModel.h"

#include <exception>
#include <limits>
#include <vector>

#include "platform/ErrorBox.h"
#include "platform/Files.h"

namespace {

constexpr int32_t VK_F1Code = 112;
constexpr int32_t VK_F2Code = 113;
constexpr int32_t VK_F12Code = 123;
// The extra decay a track gets while its echo is on; ToggleTrackEffect sets it back to 0 when the
// echo goes off.
constexpr int32_t EchoDecay = 80;

TRect Box(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + MaxValue(width, 0), top + MaxValue(height, 0)};
}

// The whole file, or false after saying in the error box why it cannot be read.
bool ReadDocument(const std::string& fileName, std::vector<uint8_t>& bytes) {
  try {
    bytes = ReadWholeFile(fileName);
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool WriteDocument(const std::string& fileName, const TSharedBytes& bytes) {
  try {
    WritePiecesAtomically(fileName, bytes.Pieces());
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

// Whether the bytes are a whole file of T's kind, read into an object of no music:
// a file of another kind or a damaged one is said in the error box.
template <class T>
bool LoadsAs(const std::vector<uint8_t>& bytes, T& scratch) {
  // The outcome starts at loMissing, so a load that returns without setting it also counts as a
  // failure; only loLoaded passes.
  TLoadOutcome outcome = TLoadOutcome::loMissing;
  try {
    scratch.LoadFromBytes(bytes, &outcome);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return false;
  }
  return outcome == TLoadOutcome::loLoaded;
}

// The body of a file of T's kind, read and checked without the engine mutex, with its
// sample data held by reference: reading it under the mutex copies no wave data.
template <class T>
bool ReadCheckedBody(const std::string& fileName, TSharedBytes& body) {
  std::vector<uint8_t> bytes;
  T scratch(nullptr, 0);
  if (!ReadDocument(fileName, bytes) || !LoadsAs(bytes, scratch)) return false;
  TByteWriter writer(TByteWriter::wmShare);
  scratch.SaveToStream(writer);
  body = writer.TakeShared();
  return true;
}

// The clean-up of one collection: an item that no track names goes, and every index
// above it falls by one, so the item that moved into its place is looked at next. The
// last item is never deleted; the indices above it fall until a track names it.
void CleanUp(TMusicCollection& items, TTracks& tracks, int32_t TTrackFields::*index) {
  const auto named = [&](int32_t i) {
    for (int32_t t = 0; t < tracks.Count(); ++t)
      if (tracks.GetTrack(t)->*index == i) return true;
    return false;
  };
  const auto lower = [&](int32_t i, int32_t by) {
    for (int32_t t = 0; t < tracks.Count(); ++t) {
      int32_t& value = tracks.GetTrack(t)->*index;
      if (value > i) value -= by;
    }
  };
  // Example: four items, with tracks naming 0 and 3. Item 1 is deleted and 3 falls to 2; the item
  // now at 1 is unnamed, so it is deleted and 2 falls to 1; item 1 is then named, and the loop
  // ends with two items.
  int32_t i = 0;
  while (i < items.Count()) {
    if (named(i)) {
      ++i;
      continue;
    }
    if (items.Delete(i)) {
      lower(i, 1);
      continue;
    }
    // Refused: one step at a time the indices would fall until the least of them is i.
    int32_t least = std::numeric_limits<int32_t>::max();
    bool above = false;
    for (int32_t t = 0; t < tracks.Count(); ++t) {
      const int32_t value = tracks.GetTrack(t)->*index;
      if (value > i) {
        above = true;
        least = MinValue(least, value);
      }
    }
    // With no index above i, the refused item and every item after it stay.
    if (!above) break;
    // One step does what repeated falls by one would: tracks at 5 and 7 with i at 3 become 3 and
    // 5, and the next pass finds item 3 named.
    lower(i, least - i);
  }
}

}  // namespace

int32_t TrackKindColor(TTrackKind kind) {
  // A kind beyond the table gets the colour of tkNone.
  return kind < TrackKindColors.size() ? TrackKindColors[kind] : TrackKindColors[tkNone];
}

int32_t TrackKindPicture(TTrackKind kind) {
  switch (kind) {
    case tkWave: return 1;
    case tkRhythm: return 2;
    default: return 0;
  }
}

TRowGeometry RowGeometry(int32_t rowHeight) {
  TRowGeometry g;
  // A 42-pixel row gives 30-pixel cells inset by 7; a 60-pixel row gives cells of 42 inset by 10.
  g.Cell = rowHeight * 30 / 42;
  g.Inset = g.Cell / 4;
  return g;
}

TRowZone RowZoneAt(int32_t X, int32_t rowHeight, int32_t listWidth, bool musicTrack) {
  const int64_t w = RowGeometry(rowHeight).Cell;
  const int64_t x = X;
  const int64_t width = listWidth;
  // With 42-pixel rows on a 240-wide list: solo covers 31..59, mute 61..89, record 91..119,
  // instrument 121..179 on a music track, function key 181..209, and menu from 211. An X of 30, 60
  // or 180 selects, as does 150 on any other track.
  if (w < x && x < 2 * w) return rzSolo;
  if (2 * w < x && x < 3 * w) return rzMute;
  if (3 * w < x && x < 4 * w) return rzRecord;
  if (musicTrack && 4 * w < x && x < width - 2 * w) return rzInstrument;
  if (width - 2 * w < x && x < width - w) return rzFunctionKey;
  if (x > width - w) return rzMenu;
  return rzSelect;
}

// Codes below F2, 0 and F1 among them, start the cycle at F2; F12 and anything above end it at 0.
int32_t NextFunctionKey(int32_t key) {
  if (key < VK_F2Code) return VK_F2Code;
  if (key >= VK_F12Code) return 0;
  return key + 1;
}

bool HasFunctionKeyLabel(int32_t key) { return key >= VK_F1Code; }

std::string FunctionKeyLabel(int32_t key) {
  if (!HasFunctionKeyLabel(key)) return "Fx";
  // 112 gives "F1" and 123 gives "F12"; a larger code just counts on, 130 giving "F19".
  return "F" + std::to_string(int64_t{key} - (VK_F1Code - 1));
}

TTracksLayout TracksLayout(int32_t width, int32_t height, int32_t menuHeight) {
  TTracksLayout l;
  const int32_t s = MaxValue(MinValue(width, height), 0);
  l.Scale = s;
  l.RowHeight = MaxValue(s * 42 / DialogDesignSize, 1);
  const int32_t bar = s * 24 / DialogDesignSize;
  const int32_t line = s / DialogDesignSize;
  const int32_t gap = s * 4 / DialogDesignSize;

  int32_t y = 0;
  const auto top = [&](TRect& box, int32_t h) {
    box = Box(0, y, width, h);
    y = box.Bottom;
  };
  top(l.Menu, menuHeight);
  top(l.Caption, DialogCaptionHeight);
  top(l.Separator0, line);
  top(l.Toolbar, bar);
  top(l.Separator1, line);
  // bottom starts no higher than y, and fromBottom never places a top above y. So when the height
  // is less than the top stack, the list gets height 0 and the bottom bars start at y, below the
  // client.
  int32_t bottom = MaxValue(height, y);
  const auto fromBottom = [&](TRect& box, int32_t h) {
    box = Box(0, MaxValue(bottom - h, y), width, h);
    bottom = box.Top;
  };
  fromBottom(l.Nav, bar);
  fromBottom(l.Separator2, line);
  l.List = Box(0, y, width, bottom - y);

  int32_t x = 0;
  // Item rectangles are relative to the toolbar; the gap entries are the separator panels between
  // button groups.
  const int32_t toolbarWidths[7] = {bar, bar, bar, gap, bar, gap, bar};
  for (size_t i = 0; i < 7; ++i) {
    l.ToolbarItems[i] = Box(x, 0, toolbarWidths[i], bar);
    x = l.ToolbarItems[i].Right;
  }
  l.ToolbarItems[7] = Box(width - bar, 0, bar, bar);

  l.NavItems[0] = Box(0, 0, bar, bar);
  // NavItems[i + 1] takes navWidths[i] and ends where the previous item began, so NavItems[1] is
  // the rightmost.
  x = width;
  const int32_t navWidths[8] = {bar, bar, gap, bar, bar, gap, bar, bar};
  for (size_t i = 0; i < 8; ++i) {
    l.NavItems[i + 1] = Box(x - navWidths[i], 0, navWidths[i], bar);
    x = l.NavItems[i + 1].Left;
  }
  return l;
}

TTrackRow ReadTrackRow(TMusic& music, const TTrack& track) {
  const auto lock = music.Lock();
  TTrackRow row;
  row.Kind = track.Kind;
  row.Solo = track.Solo;
  row.Mute = track.Mute;
  row.RecordArmed = track.RecordArmed;
  row.FunctionKey = track.FunctionKey;
  row.HasEvents = track.EventCount() > 0;
  if (track.Kind == tkMusic)
    if (const TInstrument* instrument = music.Instruments->GetInstrument(track.InstrumentIndex))
      row.InstrumentName = instrument->Name;
  row.Echo = track.Player.Effects[fxEcho].Enabled();
  row.Shake = track.Player.Effects[fxShake].Enabled();
  row.Repeat = track.Player.Effects[fxRepeat].Enabled();
  return row;
}

TItemStrings SongTracks(TMusic& music) {
  const auto lock = music.Lock();
  TItemStrings strings;
  music.Tracks->FillStrings(strings, 0);
  return strings;
}

TTrack* AddTrack(TMusic& music, TTrackKind kind, const TTrack* selected) {
  const auto lock = music.Lock();
  TTracks& tracks = *music.Tracks;
  TTrack& track = *tracks.GetTrack(tracks.Add(0));
  track.Kind = kind;
  track.Color = TrackKindColor(kind);
  track.SustainMode = -1;
  if (selected) track.InstrumentIndex = selected->InstrumentIndex;
  else track.RecordArmed = true;
  return &track;
}

TTrack* DuplicateTrack(TMusic& music, const TTrack& source) {
  // The body is taken at one moment and read into the copy outside the mutex; the copy's
  // clips share their data with the source's.
  const TSharedBytes body = music.TakeBytes([&source] { return source.SavedSizeHint(); },
                                            [&source](TByteWriter& writer) { source.SaveToStream(writer); });
  // The copy is built and loaded before the lock is taken; the lock covers only adding it and
  // setting its channel and ids.
  auto made = std::make_unique<TTrack>(nullptr, 0);
  TByteReader reader(body);
  made->LoadFromStream(reader);
  // The copy keeps the number its body carries.
  const uint16_t channel = made->Channel;
  const auto lock = music.Lock();
  TTracks& tracks = *music.Tracks;
  const int32_t from = tracks.IndexOf(&source);
  const int32_t to = tracks.Add(std::move(made));
  TTrack& copy = *tracks.GetTrack(to);
  // The channel read from the body is written back after Add, so the copy ends with it whatever
  // Add set.
  copy.Channel = channel;
  // The shift is 256 per index step: with the source at 1 and the copy at 4 it is 768.
  const uint32_t shift = 256u * static_cast<uint32_t>(int64_t{to} - from);
  copy.ShiftEventIds(shift);
  return &copy;
}

bool RemoveTrack(TMusic& music, TTrack& track) {
  const auto lock = music.Lock();
  return music.Tracks->Remove(&track);
}

void ClearTrackData(TMusic& music, TTrack& track) {
  const auto lock = music.Lock();
  track.ClearEvents();
}

bool ImportTrack(TMusic& music, TTrack& track, const std::string& fileName) {
  TSharedBytes body;
  // The lock is taken only after the body has passed the check, and it covers just the clear and
  // the load.
  if (!ReadCheckedBody<TTrack>(fileName, body)) return false;
  TByteReader reader(body);
  const auto lock = music.Lock();
  track.Clear();
  track.LoadFromStream(reader);
  return true;
}

bool ExportTrack(TMusic& music, const TTrack& track, const std::string& fileName) {
  return WriteDocument(fileName, music.TakeBytes([&track] { return track.SavedSizeHint(); },
                                                 [&track](TByteWriter& writer) { track.WriteDocument(writer); }));
}

bool SelectTrackInstrument(TMusic& music, TTrack& track, const std::string& fileName) {
  TSharedBytes body;
  if (!ReadCheckedBody<TInstrument>(fileName, body)) return false;
  TByteReader reader(body);
  const auto lock = music.Lock();
  TInstruments& instruments = *music.Instruments;
  // The instrument is added and filled under one lock, and the track is given the last index,
  // Count() - 1.
  instruments.GetInstrument(instruments.Add(-1))->LoadFromStream(reader);
  track.InstrumentIndex = instruments.Count() - 1;
  return true;
}

bool ExportTrackInstrument(TMusic& music, const TTrack& track, const std::string& fileName) {
  // The instrument is looked up anew on each call, so the size hint and the written body both use
  // the track's index at the moment they run.
  const auto instrument = [&music, &track] { return music.Instruments->GetInstrument(track.InstrumentIndex); };
  const auto write = [&instrument](TByteWriter& writer) { instrument()->WriteDocument(writer); };
  return WriteDocument(fileName, music.TakeBytes([&instrument] { return instrument()->SavedSizeHint(); }, write));
}

bool SelectMusicSystem(TMusic& music, const std::string& fileName) {
  TSharedBytes body;
  if (!ReadCheckedBody<TSystem>(fileName, body)) return false;
  TByteReader reader(body);
  const auto lock = music.Lock();
  TSystems& systems = *music.Systems;
  systems.GetSystem(systems.Add(-1))->LoadFromStream(reader);
  TTracks& tracks = *music.Tracks;
  for (int32_t i = 0; i < tracks.Count(); ++i) tracks.GetTrack(i)->SystemIndex = systems.Count() - 1;
  return true;
}

bool ToggleTrackEffect(TMusic& music, TTrack& track, const TEffectPreset& preset) {
  const auto lock = music.Lock();
  TPlayerEffect& effect = track.Player.Effects[static_cast<size_t>(preset.Effect)];
  const bool on = !effect.Enabled();
  effect.SetEnabled(on);
  effect.SetDelay(preset.Delay);
  effect.SetPedalOnly(preset.PedalOnly);
  effect.SetStopOnRelease(preset.StopOnRelease);
  effect.SetSpeed(preset.Speed);
  effect.SetDepth(preset.Depth);
  effect.SetDepth2(preset.Depth2);
  if (preset.Effect == fxEcho) track.ExtraDecay = on ? EchoDecay : 0;
  return on;
}

void CleanUpCollections(TMusic& music) {
  const auto lock = music.Lock();
  CleanUp(*music.Instruments, *music.Tracks, &TTrackFields::InstrumentIndex);
  CleanUp(*music.Systems, *music.Tracks, &TTrackFields::SystemIndex);
}
