// The inner loops of a player's block: resampling one voice into the sums of the block,
// and the clamped sums into 16-bit stereo. In plain C++, and on x86-64 with vector
// instructions chosen by what the processor has; every path gives the same samples.
#pragma once

#include <array>
#include <cstdint>

#include "engine/AudioSettings.h"

enum TRenderPath : int32_t {
  rpPlain = 0,  // C++ only
  rpSse2 = 1,   // the baseline of x86-64
  rpAvx2 = 2,
};

// The sums of one block, left then right, each with room past the block for the
// vector loops' last group.
inline constexpr int32_t RenderSumGroup = 8;
inline constexpr int32_t RenderSumStride = MaxFramesPerBlock + RenderSumGroup;

using TMixFrame = std::array<int16_t, 2>;

struct TRenderKernels {
  // Adds n frames of a voice reading positions pos, pos + step, ... (11 fraction bits,
  // each in the sample and below 2^31) to left[0..n) and right[0..n): sample x amp
  // div 768 per channel, amps in 0..65536. May add 0 to the sums up to 7 frames past n.
  void (*Accumulate)(const int16_t* data, uint32_t pos, uint32_t step, int32_t ampL, int32_t ampR, int32_t* left,
                     int32_t* right, int32_t n);
  // out[f] := the sums of frame f clamped to -32768..32767.
  void (*Store)(const int32_t* left, const int32_t* right, TMixFrame* out, int32_t frames);
};

// The kernels of the path in use: the best this processor runs, unless the environment
// variable TARNAVELLE_RENDER_PATH ("plain", "sse2" or "avx2") or SetRenderPath chose another.
const TRenderKernels& RenderKernels();
TRenderPath RenderPath();
TRenderPath BestRenderPath();
// False, and nothing changes, when the processor cannot run the path.
bool SetRenderPath(TRenderPath path);
