// The music body, and loading and saving whole musics.
#include <mutex>

#include "common/Numeric.h"
#include "engine/Music.h"
#include "platform/Files.h"

namespace {

// The music's own fields, in the order of the body.
struct TMusicFields {
  std::array<std::string, 4> ReservedStrings;
  uint16_t Reserved16 = 0;
  int32_t ChannelMode = 0;
  int32_t Tempo = 0;
  std::array<uint8_t, 128> ReservedBlock{};
};

TMusicFields ReadMusicFields(TByteReader& stream) {
  TMusicFields f;
  for (std::string& text : f.ReservedStrings) text = ReadString(stream);
  f.Reserved16 = stream.ReadU16();
  f.ChannelMode = stream.ReadI32();
  f.Tempo = stream.ReadI32();
  stream.ReadBytes(f.ReservedBlock.data(), f.ReservedBlock.size());
  return f;
}

// The collection replaced by a fresh one; the old one and its items go at once.
template <class T>
void Replace(std::unique_ptr<T>& held, std::unique_ptr<T>& fresh) {
  std::swap(held, fresh);
  fresh.reset();
}

}  // namespace

void TMusic::SaveToStream(TByteWriter& stream) const {
  TMusicObject::SaveToStream(stream);
  for (const std::string& text : ReservedStrings) WriteString(text, stream);
  stream.WriteU16(Reserved16);
  stream.WriteI32(ChannelMode);
  stream.WriteI32(Tempo);
  stream.WriteBytes(ReservedBlock.data(), ReservedBlock.size());
  Player.SaveSettings(stream);
  Instruments->SaveToStream(stream);
  Systems->SaveToStream(stream);
  Tracks->SaveToStream(stream);
}

void TMusic::LoadFromStream(TByteReader& stream) {
  const bool modified = Modified;
  // The tracks read into a fresh collection report no state change of their own.
  TMusicStateEvent onStateChange = std::move(OnStateChange);
  OnStateChange = nullptr;
  try {
    const TObjectPrefix prefix = ReadPrefix(stream);
    TMusicFields fields = ReadMusicFields(stream);
    const TPlayerBlock block = ReadPlayerBlock(stream);
    auto instruments = std::make_unique<TInstruments>(this);
    instruments->LoadFromStream(stream);
    auto systems = std::make_unique<TSystems>(this);
    systems->LoadFromStream(stream);
    auto tracks = std::make_unique<TTracks>(this);
    tracks->LoadFromStream(stream);

    // Everything was read. The old instruments go while the tracks whose voices read
    // them still stand.
    ApplyPrefix(prefix);
    ReservedStrings = std::move(fields.ReservedStrings);
    Reserved16 = fields.Reserved16;
    ChannelMode = fields.ChannelMode;
    Tempo = fields.Tempo;
    ReservedBlock = fields.ReservedBlock;
    Player.ApplySettings(block);
    Replace(Instruments, instruments);
    Replace(Systems, systems);
    Replace(Tracks, tracks);
  } catch (...) {
    Modified = modified;
    OnStateChange = std::move(onStateChange);
    throw;
  }
  OnStateChange = std::move(onStateChange);
  if (OnStateChange) OnStateChange(Tracks.get(), FState);
}

void TMusic::MergeFromStream(TByteReader& stream) {
  {
    // The whole body must read before anything is merged.
    TByteReader probe = stream;
    TMusic scratch;
    scratch.LoadFromStream(probe);
  }
  ApplyMergedPrefix(ReadPrefix(stream));
  ReadMusicFields(stream);
  ReadPlayerBlock(stream);
  const int32_t instruments = Instruments->Count();
  const int32_t systems = Systems->Count();
  const int32_t tracks = Tracks->Count();
  Instruments->MergeFromStream(stream);
  Systems->MergeFromStream(stream);
  Tracks->MergeFromStream(stream);
  // The merged items lie behind the music's own, one place earlier: the first was dropped.
  for (int32_t i = tracks; i < Tracks->Count(); ++i) {
    TTrack& track = *Tracks->GetTrack(i);
    track.InstrumentIndex = SaturateInt32(int64_t{instruments} + track.InstrumentIndex - 1);
    track.SystemIndex = SaturateInt32(int64_t{systems} + track.SystemIndex - 1);
  }
}

size_t TMusic::SavedSizeHint() const {
  size_t size = TMusicObject::SavedSizeHint() + ReservedBlock.size() + PlayerBlockSize;
  for (const std::string& text : ReservedStrings) size += 4 + text.size();
  return size + Instruments->SavedSizeHint() + Systems->SavedSizeHint() + Tracks->SavedSizeHint();
}

void TMusic::Save(const std::string& fileName) {
  const std::string name = fileName.empty() ? FileName : fileName;
  bool modified = false;
  // Recording grows the tracks meanwhile: the body is taken at one moment.
  const TSharedBytes bytes = TakeBytes([this] { return SavedSizeHint(); },
                                       [this, &modified](TByteWriter& writer) {
                                         WriteDocument(writer);
                                         modified = Modified;
                                         Modified = false;
                                       });
  try {
    WritePiecesAtomically(name, bytes.Pieces());
  } catch (...) {
    const auto lock = Lock();
    Modified = Modified || modified;
    throw;
  }
  FileName = name;
}

std::string TMusic::Load(const std::string& fileName) {
  const std::string name = fileName.empty() ? FileName : fileName;
  if (!FileExists(name)) {
    FileName = name;
    return {};
  }
  CloseDevices();
  TLoadOutcome outcome = TLoadOutcome::loMissing;
  std::string result;
  try {
    result = LoadFromFile(name, &outcome);
  } catch (...) {
    OpenDevices();
    throw;
  }
  OpenDevices();
  if (outcome != TLoadOutcome::loRefused) FileName = name;
  if (outcome == TLoadOutcome::loLoaded) Modified = false;
  return result;
}
