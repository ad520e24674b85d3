// Rhythm parts: the song and the patterns of the accompaniment, one 72-byte record each
// in the part table of the track collection, and the queues that play them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/ByteStream.h"

// Kinds of a part.
inline constexpr uint8_t pkSong = 0;    // its tracks play along with the song position
inline constexpr uint8_t pkQueued = 1;  // its tracks play when the part is taken from a queue

inline constexpr size_t RhythmPartSize = 72;
// The table has one spare entry behind the counted ones.
inline constexpr int32_t PartTableSize = 1024;
inline constexpr int32_t MaxPartCount = PartTableSize - 1;
inline constexpr int32_t PartNameLength = 31;

struct TRhythmPart {
  int32_t Id = 0;        // the tracks whose Group equals it belong to the part; 0 is the song
  int32_t ParentId = 0;  // -1: a rhythm; else the id of the rhythm the part belongs to
  // Length byte, then up to 31 characters; held as stored.
  std::array<uint8_t, 32> Name{};
  uint8_t Reserved1 = 0;
  uint8_t Kind = pkSong;
  uint8_t Loop = 0;      // the part starts again when its pass ends
  uint8_t UseRange = 0;  // a pass plays only StartTime .. EndTime of its tracks
  int32_t StartTime = 0;
  int32_t EndTime = 0;
  int32_t NextId = 0;  // after a part that does not loop: > 0 that part, 0 nothing, < 0 the last looping one
  std::array<uint8_t, 8> Reserved2{};
  int32_t FunctionKey = 0;  // virtual-key code that queues the part, 0 for none
  std::array<uint8_t, 4> Reserved3{};

  // The text of Name; a length byte above 31 counts as 31.
  std::string NameText() const;
  // Name := text cut to 31 characters, the bytes behind it 0.
  void SetName(const std::string& text);
};
using PRhythmPart = TRhythmPart*;

// Any kind other than pkSong plays from a queue.
inline bool IsQueuedPart(const TRhythmPart& part) { return part.Kind != pkSong; }

void ReadRhythmPart(TByteReader& stream, TRhythmPart& part);
void WriteRhythmPart(const TRhythmPart& part, TByteWriter& stream);

inline constexpr int32_t QueueCount = 256;
// Parts that may wait in one queue; one more slot takes a part that is then lost.
inline constexpr int32_t MaxQueuedParts = 255;

// One queue of rhythm parts. Its entries point into the part table; an entry may be
// empty (a queued end of play).
struct TPartQueue {
  int32_t Count = 0;  // parts waiting, 0 .. 255
  std::array<PRhythmPart, MaxQueuedParts + 1> Items{};
  PRhythmPart Current = nullptr;      // the part now playing from the queue
  PRhythmPart LastLooping = nullptr;  // the last looping part that played from it
  int32_t Chord = 0;                  // chord set the queue's parts follow; 0 = none yet
};
