// "Default.Template": the music that every new song and every MIDI import starts from.
#pragma once

#include <cstdint>
#include <vector>

class TMusic;

// The virtual-key code of function key Fn (F1 is 112).
constexpr int32_t FunctionKeyCode(int32_t n) { return 111 + n; }

// Fills a fresh music: the instruments with their samples, one equal-tempered music
// system, the tracks of the three instrument modes and the rhythm track, and the
// rhythms with their parts and pattern tracks. The caller holds the music's lock.
void BuildDefaultTemplate(TMusic& music);

// The template as its file holds it.
std::vector<uint8_t> DefaultTemplate();
