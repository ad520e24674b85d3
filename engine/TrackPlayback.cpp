// A track's side of the sequencer: carrying out events on its player, passes over its
// events with the transposition to the rhythm chord, and recording.
#include <array>
#include <cstring>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"
#include "platform/System.h"

namespace {

// Semitones to the next white key above and below, by note mod 12.
constexpr std::array<int16_t, 12> WhiteKeyUp{2, 0, 2, 0, 1, 2, 0, 2, 0, 2, 0, 1};
constexpr std::array<int16_t, 12> WhiteKeyDown{-1, 0, -2, 0, -2, -1, 0, -2, 0, -2, 0, -2};
// Beyond this many semitones every white-key walk ends outside 0 .. 127.
constexpr int32_t MaxWalk = 512;
// Lengths of recorded rhythm controls (ms): the least for a queued part, a chord's.
constexpr int32_t MinPartLength = 100;
constexpr int32_t ChordLength = 25;

size_t KeyOfOctave(int64_t note) { return static_cast<size_t>(((note % 12) + 12) % 12); }

bool IsWhiteKey(int64_t note) { return ((WhiteKeys >> KeyOfOctave(note)) & 1) != 0; }

// The lowest set bit among bits 0 .. 11, -1 when none is set.
int32_t ChordRoot(int32_t chord) {
  for (int32_t bit = 0; bit < 12; ++bit)
    if ((static_cast<uint32_t>(chord) >> bit) & 1u) return bit;
  return -1;
}

// The position (11 fraction bits) that a clip voice of this step reaches elapsed ms of
// song time after its start: the output frames pass song time at the tempo's SongRate,
// whatever the clip's rate. -1 when that lies past the clip's end.
int32_t EnteredPosition(const TWaveClip& clip, int32_t step, int64_t elapsed, int32_t tempo) {
  if (elapsed <= 0) return 0;
  const TSongRate rate = SongRate(tempo);
  const int64_t frames = elapsed * rate.Frames / rate.SongTime;
  const int64_t end = MinValue(int64_t{MaxValue(clip.Frames, 0)} * PitchOne, int64_t{INT32_MAX});
  const int64_t perFrame = MaxValue(step, 1);
  if (frames >= (end + perFrame - 1) / perFrame) return -1;
  return static_cast<int32_t>(frames * perFrame);
}

// A clip voice of these amplitudes renders nothing: the player removes it.
bool Silent(int32_t ampL, int32_t ampR) {
  return ClampValue(ampL, 0, MaxBlockAmp) == 0 && ClampValue(ampR, 0, MaxBlockAmp) == 0;
}

}  // namespace

int32_t TransposeToChord(int32_t Note, int32_t Steps, bool Diatonic) {
  int64_t note = Note;
  if (Steps != 0 && Diatonic && IsWhiteKey(note)) {
    int32_t steps = ClampValue(Steps, -MaxWalk, MaxWalk);
    // One white key for every two semitones, an odd count rounded away from zero.
    if (steps > 0)
      for (; steps > 0; steps -= 2) note += WhiteKeyUp[KeyOfOctave(note)];
    else
      for (; steps < 0; steps += 2) note += WhiteKeyDown[KeyOfOctave(note)];
  } else {
    note += Steps;
  }
  return static_cast<int32_t>(ClampValue<int64_t>(note, 0, 127));
}

int32_t LiveEventId(int32_t TrackIndex, int32_t Value) {
  return static_cast<int32_t>(static_cast<uint32_t>(TrackIndex) * 256u + static_cast<uint32_t>(Value) + 1u);
}

int32_t RecordedEventId(int32_t EventCount, int32_t TrackIndex) {
  return static_cast<int32_t>(static_cast<uint32_t>(EventCount) * 65536u + static_cast<uint32_t>(TrackIndex) * 256u +
                              1u);
}

int32_t QueueOfEventId(int32_t Id) {
  const auto low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Id) & 0xFFFFu));
  return (int32_t{low} - 1) / 256;
}

bool TTrack::FixedPitch() const {
  if (!Owner) return false;
  const TInstrument* instrument = Owner->Instruments->GetInstrument(InstrumentIndex);
  return instrument && instrument->FixedPitch != 0;
}

bool TTrack::ClipVoice(const TWaveClip& Clip, int32_t Octave, int32_t Value, int32_t keyShift,
                       TClipVoice& Voice) const {
  if (!Owner) return false;
  const TPlayerSettings& own = Player.Settings;
  const TPlayerSettings& master = Owner->Player.Settings;
  const int32_t volume = own.Volume();
  const int32_t pan = SaturateInt32(int64_t{own.Pan()} + master.Pan());
  const int32_t trackKey = SaturateInt32(int64_t{keyShift} + own.Key());
  const TSystem* system = Owner->Systems->GetSystem(SystemIndex);
  if (!system) return false;
  Voice.Note = SaturateInt32(int64_t{Octave} * 12 + trackKey + int64_t{own.Octave()} * 12 + master.Key() +
                             int64_t{master.Octave()} * 12);
  const auto base = static_cast<double>(int64_t{PitchOne} + own.Tune() + master.Tune());
  const int32_t tonic = SaturateInt32(int64_t{trackKey} + master.Key());
  Voice.Step = NearestInt32(NoteFrequency(Voice.Note, 0, tonic, system->Offsets, base) *
                            (static_cast<double>(Clip.Rate) / SampleRate));
  Voice.AmpL = SaturateInt32((int64_t{Value} - pan) * volume / 128);
  Voice.AmpR = SaturateInt32((int64_t{Value} + pan) * volume / 128);
  return true;
}

void TTrack::HandleEvent(int32_t EventType, int32_t Id, int32_t Param, int32_t Octave, int32_t Value, int32_t Length,
                         const TWaveClip* Clip, int64_t Elapsed) {
  const TPlayerSettings& own = Player.Settings;
  const int32_t volume = own.Volume();
  const int32_t masterPan = Owner ? Owner->Player.Settings.Pan() : 0;
  const int32_t pan = SaturateInt32(int64_t{own.Pan()} + masterPan);
  const int32_t trackKey = SaturateInt32(int64_t{KeyShift} + own.Key());
  switch (EventType) {
    case evNoteOff:
      if (Kind != tkNone) Player.NoteOff(Id);
      break;
    case evNoteOn:
      if (Kind != tkNone)
        Player.NoteOn(Id, Param, Octave, Value, Length, InstrumentIndex, SystemIndex, volume, pan, trackKey,
                      own.Octave(), own.Tune(), SustainMode, Pedal, ExtraDecay, true);
      break;
    case evPedalUp:
      Pedal = 0;
      if (SustainMode == -1) Player.SetSustain(0);
      break;
    case evPedalDown:
      Pedal = 1;
      break;
    case evKeyShift:
      KeyShift = Param;
      break;
    case evNoteVolume:
      Player.SetNewestVolume(Value, InstrumentIndex, volume, pan);
      break;
    case evWave: {
      TClipVoice voice;
      if (!Clip || !ClipVoice(*Clip, Octave, Value, KeyShift, voice)) break;
      const int32_t position = EnteredPosition(*Clip, voice.Step, Elapsed, Owner->Tempo);
      if (position < 0) break;
      Player.AddVoice(Id, vkWave, voice.Note, 0, voice.Step, -1, voice.AmpL, voice.AmpR, 0, false, 0, 0, 0, SustainMode,
                      Pedal, Clip, true);
      Player.Voices[static_cast<size_t>(Player.VoiceCount - 1)].Position = position;
      break;
    }
    case evQueuePart:
    case evChord: {
      if (!Owner) break;
      TTracks& tracks = *Owner->Tracks;
      const int32_t queue = QueueOfEventId(Id);
      if (EventType == evQueuePart)
        tracks.QueuePart(queue, tracks.FindPart(Param));
      else
        tracks.SetQueueChord(queue, Param);
      break;
    }
    default:
      break;
  }
}

void TTrack::Rewind(int32_t passStart, int32_t From) {
  MoveCursor(0);
  PassStart = passStart;
  FPassUntil = INT32_MIN;
  FDueFrom = From;
  FHeldCount = 0;
  SortEvents();
  Player.ReleaseAll();
}

void TTrack::PlayFrom(int32_t From, const TPassPlace& Place) {
  PassStart = Place.PassStart;
  FPassUntil = Place.Until;
  FDueFrom = SaturateInt32(int64_t{From} - PassStart);
  FHeldCount = 0;
}

void TTrack::ReplayFrom(int32_t From, const TPassPlace& Place, int32_t Until) {
  MoveCursor(0);
  PlayFrom(From, Place);
  FIndex.Update(FEvents);
  int32_t keyShift = 0;
  int32_t pedal = FLivePedal;
  // A loop's pass after its first follows one that played its events through.
  if (Place.Begins > 0) ShiftAndPedalAfterPass(Until, keyShift, pedal);
  SetShiftAndPedal(keyShift, pedal);
}

void TTrack::ShiftAndPedalAfterPass(int32_t Until, int32_t& keyShift, int32_t& pedal) const {
  // In list order, as the steps take them.
  FIndex.Update(FEvents);
  FIndex.Fold(FEvents, FIndex.FirstAfter(FEvents, Until), keyShift, pedal);
}

int64_t TTrack::PassSteps(int32_t From, int32_t Tempo) const {
  if (FEvents.empty()) return 1;
  const TMusicEvent& last = *FEvents.back();
  // The step that dispatches the last event: the first whose pass time reaches it.
  const int64_t steps = StepsToReach(int64_t{last.Time} - From, Tempo);
  if (last.EventType != evWave || !last.Clip) return steps;
  // Its clip's voice, started from its first frame with the key shift the pass left,
  // is found in the steps until the player removes it: a block after the one in which
  // its frames run out, or after its first when it is silent.
  int32_t keyShift = 0;
  int32_t pedal = 1;
  ShiftAndPedalAfterPass(INT32_MAX, keyShift, pedal);
  TClipVoice voice;
  const int64_t end = MinValue(int64_t{MaxValue(last.Clip->Frames, 0)} * PitchOne, int64_t{1} << 31);
  if (end == 0 || !ClipVoice(*last.Clip, 0, last.Value, keyShift, voice)) return steps;
  if (Silent(voice.AmpL, voice.AmpR)) return steps + 1;
  const int64_t step = MaxValue(voice.Step, 1);
  const int64_t frames = (end + step - 1) / step;
  return steps + frames / ClampValue(FramesPerBlock, 1, MaxFramesPerBlock) + 2;
}

bool TTrack::LoadPending() {
  PendingLoaded = true;
  if (Cursor >= 0 && Cursor < EventCount()) {
    const TMusicEvent& event = *FEvents[static_cast<size_t>(Cursor)];
    static_cast<TEventFields&>(PendingEvent) = event;
    PendingEvent.Clip = event.Clip.get();
    ++Cursor;
    return true;
  }
  PendingEvent.EventType = -1;
  return false;
}

bool TTrack::PlayTrack(int32_t Time, const TRhythmPart* Part, int32_t Chord) {
  const int32_t t = SaturateInt32(int64_t{Time} - PassStart);
  bool playing = true;
  PassOverSilent(t);
  // A list that was empty at the last load is asked again, as events may have come.
  if (!PendingLoaded || Cursor == 0) playing = LoadPending();
  const int32_t root = Chord != 0 && !FixedPitch() ? ChordRoot(Chord) : -1;
  const int32_t dueFrom = TakeStep(t);
  FStepped = true;
  // The clip voices held sound on where they stood.
  PutBackHeld(true);
  // The notes that came due while the track sat out enter with the key shift and pedal
  // of their own time.
  if (FSatOutTo > FirstUndispatched()) {
    KeyShift = FReplayKeyShift;
    Pedal = FReplayPedal;
  }
  while (t >= PendingEvent.Time) {
    TPendingEvent& e = PendingEvent;
    if (root >= 0 && (e.EventType == evNoteOn || e.EventType == evNoteOff))
      e.Param = TransposeToChord(e.Param, root - LowestNote % 12, ((WhiteKeys >> root) & 1) != 0);
    // What the track carried out while it sat out is not carried out twice: a clip it
    // started sounds on from its held frame, or is over, and a pedal it lifted lifts
    // the notes alone now. Key shift and pedal are taken again in order, for the notes.
    const bool satOut = Cursor - 1 < FSatOutTo;
    if (satOut && e.EventType == evPedalUp)
      LiftPedal(vkNote);
    else if (!satOut || e.EventType != evWave)
      Dispatch(e, e.Clip, t, dueFrom);
    // Every event due by now is dispatched in this step, the last of the list included.
    const bool loaded = LoadPending();
    // At the end of the list the track plays on while the voice of its last event sounds.
    playing = loaded || Player.HasVoice(PendingEvent.Id);
    if (!loaded) break;
  }
  if (Time < FPassUntil) playing = true;
  if (Part && Part->UseRange) {
    playing = t < Part->EndTime;
    if (!playing) Player.ReleaseAll();
  }
  // The take's first event sounds with the pedal as the steps leave it.
  if (FTakePedal >= 0) FTakePedal = Pedal != 0 ? 1 : 0;
  return playing;
}

void TTrack::Dispatch(const TEventFields& e, const TWaveClip* clip, int32_t t, int32_t dueFrom) {
  // A note that is already over is not sounded; one of length 0 always is.
  if (e.EventType == evNoteOn && e.Length != 0 && int64_t{e.Time} + e.Length < t) return;
  if (e.EventType == evWave) {
    // What the clip being recorded holds is heard live; a clip that sounds on is not
    // started twice.
    if (FRecordClip && clip == FRecordClip->Clip.get()) return;
    if (Player.SoundsClip(clip)) return;
  }
  HandleEvent(e.EventType, e.Id, e.Param, 0, e.Value, e.Length, clip, ClipElapsed(e.Time, t, dueFrom));
}

void TTrack::PassOverSilent(int32_t t) {
  // Only from a cursor just placed, the first step after a seek or a rewind.
  if (Cursor != 0 || PendingLoaded) return;
  // Held voices sound again in the step, a clip started while the track sat out plays on.
  if (FSatOutTo != 0 || FHeldCount != 0 || Player.VoiceCount != 0) return;
  if (!FIndex.Sorted() || !FIndex.Current(FEvents)) return;
  // The last event passed over is taken in the step, so that the track plays on as
  // its voice tells.
  const int32_t to = MinValue(FIndex.FirstAfter(FEvents, t, FIndex.FirstActing(t)), EventCount() - 1);
  if (to <= 0) return;
  FIndex.Fold(FEvents, to, KeyShift, Pedal);
  MoveCursor(to);
}

int32_t TTrack::TakeStep(int32_t t) {
  const int32_t dueFrom = FDueFrom == FirstStep ? t : FDueFrom;
  FDueFrom = t == INT32_MAX ? t : t + 1;
  return dueFrom;
}

int32_t TTrack::FirstUndispatched() const {
  // The pending event, when one is loaded, is the one before the cursor.
  const bool pending = PendingLoaded && Cursor > 0 && PendingEvent.EventType != -1;
  return MinValue(pending ? Cursor - 1 : Cursor, EventCount());
}

void TTrack::HoldVoice(const TVoice& voice, bool Waits) {
  // A clip voice reads a clip of the list, which gave the room.
  if (!FHeld) return;
  if (FHeldCount >= MaxVoices) {
    std::copy(FHeld->begin() + 1, FHeld->end(), FHeld->begin());
    --FHeldCount;
  }
  Held(FHeldCount++) = {voice, Waits};
}

void TTrack::PutBackHeld(bool WaitingToo) {
  int32_t kept = 0;
  for (int32_t i = 0; i < FHeldCount; ++i) {
    const THeldVoice& held = Held(i);
    if (WaitingToo || !held.Waits)
      Player.PutVoice(held.Voice);
    else
      Held(kept++) = held;
  }
  FHeldCount = kept;
}

void TTrack::DropHeld(const TWaveClip* clip, int32_t id) {
  if (FHeldCount == 0) return;
  const auto end = std::remove_if(FHeld->begin(), FHeld->begin() + FHeldCount, [clip, id](const THeldVoice& h) {
    return clip ? h.Voice.Clip == clip : h.Voice.Id == id;
  });
  FHeldCount = static_cast<int32_t>(end - FHeld->begin());
}

void TTrack::AdvanceHeld() {
  const int64_t frames = ClampValue(FramesPerBlock, 1, MaxFramesPerBlock);
  int32_t kept = 0;
  for (int32_t i = 0; i < FHeldCount; ++i) {
    THeldVoice& held = Held(i);
    TVoice& v = held.Voice;
    // As the player renders a clip voice: one that fell silent leaves; one whose frames
    // run out within the block falls silent where they end.
    if (Silent(v.AmpL, v.AmpR)) continue;
    if (v.Clip && v.Clip->Data) {
      const int64_t end = MinValue(int64_t{MaxValue(v.Clip->Frames, 0)} * PitchOne, int64_t{INT32_MAX});
      const int64_t step = MaxValue(v.Step, 1);
      const int64_t from = MaxValue(v.Position, 0);
      if (from + (frames - 1) * step >= end) {
        v.Position = static_cast<int32_t>(from + MaxValue<int64_t>(end - from + step - 1, 0) / step * step);
        v.AmpL = 0;
        v.AmpR = 0;
      } else {
        v.Position = static_cast<int32_t>(from + frames * step);
      }
    }
    if (kept != i) Held(kept) = held;
    ++kept;
  }
  FHeldCount = kept;
}

bool TTrack::HoldsVoice(int32_t id) const {
  for (int32_t i = 0; i < FHeldCount; ++i)
    if ((*FHeld)[static_cast<size_t>(i)].Voice.Id == id) return true;
  return Player.HasVoice(id);
}

void TTrack::CutVoices() {
  for (int32_t i = 0; i < Player.VoiceCount; ++i) {
    const TVoice& v = Player.Voices[static_cast<size_t>(i)];
    if (v.Kind == vkWave) HoldVoice(v);
  }
  Player.SilenceAll();
}

bool TTrack::SitOutStep(int32_t Time, const TRhythmPart* Part, bool Sounding) {
  const int32_t t = SaturateInt32(int64_t{Time} - PassStart);
  const int32_t dueFrom = TakeStep(t);
  FStepped = true;
  PassOverSilent(t);
  // Waiting for a chord, the track sounds on what a pause held.
  if (Sounding) PutBackHeld(false);
  // The clips that come due now start, unheard, with the key shift and pedal as the
  // events before them leave them; a clip's note-off ends it. The notes take those
  // events again when the track plays, from the key shift and pedal before them, and
  // a pass after this one starts with what they leave.
  const int32_t first = FirstUndispatched();
  if (FSatOutTo <= first) {
    FReplayKeyShift = KeyShift;
    FReplayPedal = Pedal;
  }
  int32_t i = MaxValue(FSatOutTo, first);
  for (; i < EventCount() && FEvents[static_cast<size_t>(i)]->Time <= t; ++i) {
    const TMusicEvent& e = *FEvents[static_cast<size_t>(i)];
    switch (e.EventType) {
      case evNoteOff:
        Player.RemoveWaveVoice(e.Id);
        DropHeld(nullptr, e.Id);
        break;
      case evPedalUp:
        LiftPedal(vkWave);
        break;
      case evPedalDown:
      case evKeyShift:
        HandleEvent(e.EventType, e.Id, e.Param, 0, e.Value, e.Length);
        break;
      case evWave:
        if (Player.SoundsClip(e.Clip.get())) break;
        Dispatch(e, e.Clip.get(), t, dueFrom);
        for (int32_t v = 0; v < Player.VoiceCount; ++v) {
          const TVoice& voice = Player.Voices[static_cast<size_t>(v)];
          if (voice.Clip == e.Clip.get()) HoldVoice(voice, Sounding);
        }
        Player.RemoveVoicesOfClip(e.Clip.get());
        break;
      default:
        break;
    }
  }
  FSatOutTo = i;
  // The track plays on as it would heard through: while events are to come, while the
  // voice of its last event sounds (a clip's, held, before this step's block), through a
  // pass placed by a seek, and within its part's range.
  bool playing = Time < FPassUntil;
  if (!FEvents.empty()) {
    const TMusicEvent& last = *FEvents.back();
    playing = playing || t < last.Time || HoldsVoice(last.Id);
  }
  if (Part && Part->UseRange) playing = t < Part->EndTime;
  AdvanceHeld();
  return playing;
}

void TTrack::EndTick() {
  // Those that came due while the track waited for a chord wait on: it never played again.
  if (!FStepped) PutBackHeld(false);
  FStepped = false;
}

void TTrack::LiftPedal(int32_t VoiceKind) {
  Pedal = 0;
  if (SustainMode != -1) return;
  for (int32_t v = 0; v < Player.VoiceCount; ++v) {
    TVoice& voice = Player.Voices[static_cast<size_t>(v)];
    if (voice.Kind == VoiceKind) voice.Pedal = 0;
  }
  if (VoiceKind == vkWave)
    for (int32_t h = 0; h < FHeldCount; ++h) Held(h).Voice.Pedal = 0;
}

void TTrack::CloseNote(TMusicEvent& NoteOn, int32_t Time, int32_t Id, int32_t Param, int32_t Velocity) {
  NoteOn.Length = SaturateInt32(MaxValue<int64_t>(int64_t{Time} - NoteOn.Time - 1, MinNoteLength));
  ExtendLength(NoteOn);
  FIndex.Lengthened(FEvents, NoteOn);
  NoteOn.Id = Id;
  std::erase(FHeldNotes, &NoteOn);
  AddEvent(evNoteOff, Id, Param, Velocity, Time, -1);
}

void TTrack::StartTake() {
  FTakePedal = Pedal != 0 ? 1 : 0;
  // The room for the take's clip voices comes now, not with its first block.
  if (Kind == tkWave && RecordArmed) MakeHeldRoom();
}

void TTrack::RecordTakePedal(int32_t Time) {
  if (FTakePedal < 0) return;
  // As the pedal itself is recorded (TTracks::KeyEvent): octave 0, velocity -1.
  AddEvent(FTakePedal != 0 ? evPedalDown : evPedalUp, Random(2147483647), PedalKey, -1, Time, -1);
  FTakePedal = -1;
}

void TTrack::RecordEvent(int32_t Time, int32_t EventType, int32_t Id, int32_t Key, int32_t Octave, int32_t Velocity) {
  const int32_t liveId = Id;
  if (EventType != evNoteOn) Id = Random(2147483647);
  const int32_t param = SaturateInt32(int64_t{Key} + int64_t{Octave} * 12);
  if (EventType == evNoteOff) {
    TMusicEvent* noteOn = nullptr;
    for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it)
      if ((*it)->EventType == evNoteOn && (*it)->Id == liveId) {
        noteOn = it->get();
        break;
      }
    // The key went down before recording began.
    if (!noteOn) return;
    RecordTakePedal(Time);
    CloseNote(*noteOn, Time, Id, param, Velocity);
    return;
  }
  if (EventType == evNoteVolume && Player.VoiceCount < 1) return;
  RecordTakePedal(Time);
  AddEvent(EventType, Id, param, Velocity, Time, -1);
  if (EventType == evNoteOn) FHeldNotes.push_back(FEvents.back().get());
}

namespace {

// The song time (ms) that the frames of a clip being recorded last at the tempo, rounded
// up: each input block of FramesPerBlock frames lasts as long as the song position moves
// in a block.
int32_t ClipLength(const TWaveClip& clip, int32_t tempo) {
  const TSongRate rate = SongRate(tempo);
  const int64_t scaled = int64_t{MaxValue(clip.Frames, 0)} * rate.SongTime;
  return SaturateInt32((scaled + rate.Frames - 1) / rate.Frames);
}

}  // namespace

void TTrack::RecordWave(int32_t Time, int32_t EventType, int32_t Id, const void* Data, int32_t Frames, int32_t Value) {
  if (!FEvents.empty()) {
    const TMusicEvent& last = *FEvents.back();
    if (EventType == evNoteOff) {
      if (last.EventType == evNoteOff) return;
      Id = last.Id;
    } else if (EventType == evWave && FRecordClip && FRecordClip->Clip->Frames > ClipFrameLimit) {
      // The clip is full: a note-off with its id closes it.
      AddEvent(evNoteOff, FRecordClip->Id, 0, Value, Time, -1);
      FRecordClip = nullptr;
    }
  }
  if (EventType != evWave) {
    if (FEvents.empty()) return;
    if (FRecordClip == FEvents.back().get()) FRecordClip = nullptr;
    AddEvent(EventType, Id, 0, Value, Time, -1);
    return;
  }
  const int32_t frames = Data ? MaxValue(Frames, 0) : 0;
  if (!FRecordClip) {
    auto clip = std::make_unique<TWaveClip>();
    clip->Rate = SampleRate;
    clip->Bits = BitsPerSample;
    clip->Channels = Channels;
    AddEvent(evWave, Id, 0, Value, Time, -1, std::move(clip));
    FRecordClip = FEvents.back().get();
    FRecordCapacity = 0;
  }
  TWaveClip& clip = *FRecordClip->Clip;
  const int32_t had = clip.Data ? MaxValue(clip.Frames, 0) : 0;
  const int64_t needed = int64_t{had} + frames;
  if (needed > FRecordCapacity) {
    // A new clip gets the room of a full one at once, so that each block is copied once;
    // blocks of another size double the room when it runs out.
    const int64_t full = int64_t{ClipFrameLimit} + frames;
    const int64_t room = MaxValue(needed, MaxValue(full, int64_t{FRecordCapacity} * 2));
    auto data = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(room) * 2);
    if (had > 0) std::memcpy(data.get(), clip.Data.get(), static_cast<size_t>(had) * BytesPerFrame);
    FRecordFrames = data.get();
    clip.Data = std::move(data);
    FRecordCapacity = static_cast<int32_t>(room);
  }
  // Behind the clip's frames: a save may be reading those meanwhile.
  if (frames > 0)
    std::memcpy(FRecordFrames + static_cast<size_t>(had) * 2, Data, static_cast<size_t>(frames) * BytesPerFrame);
  clip.Frames = static_cast<int32_t>(needed);
  const int32_t length = ClipLength(clip, Owner ? Owner->Tempo : 100);
  // At a lower tempo the clip lasts less song time: the track's length is counted again.
  if (length < FRecordClip->Length) ForgetLength();
  FRecordClip->Length = length;
  ExtendLength(*FRecordClip);
  // A save meanwhile holds the frames it counted; these are still to be saved.
  MarkModified();
}

void TTrack::RecordControl(int32_t Time, int32_t EventType, int32_t Id, int32_t Param) {
  int32_t length = 0;
  if (EventType == evQueuePart) {
    length = Param < 0 || !Owner ? MinPartLength : MaxValue(Owner->Tracks->SongLength(Param), MinPartLength);
  } else if (EventType == evChord) {
    length = ChordLength;
  } else {
    return;
  }
  AddEvent(EventType, Id, Param, -1, Time, length);
  FLastControl = FEvents.back().get();
}

void TTrack::EndRecording(int32_t Time) {
  FTakePedal = -1;
  while (!FHeldNotes.empty()) {
    TMusicEvent& noteOn = *FHeldNotes.front();
    CloseNote(noteOn, Time, Random(2147483647), noteOn.Param, -1);
  }
  if (FRecordClip) {
    // The clip keeps only its frames.
    TWaveClip& clip = *FRecordClip->Clip;
    if (clip.Data && FRecordCapacity > clip.Frames) clip.Data = CopyClipData(clip.Data.get(), clip.Frames);
    FRecordClip = nullptr;
    FRecordCapacity = 0;
    FRecordFrames = nullptr;
  }
  if (FLastControl) {
    const int32_t length =
        SaturateInt32(MaxValue<int64_t>(FLastControl->Length, int64_t{Time} - FLastControl->Time));
    if (length != FLastControl->Length) MarkModified();
    FLastControl->Length = length;
    ExtendLength(*FLastControl);
    FLastControl = nullptr;
  }
}
