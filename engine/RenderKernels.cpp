#include "engine/RenderKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/Utils.h"
#include "engine/Player.h"
#include "engine/WaveClip.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TARNAVELLE_X86_64 1
#endif

namespace {

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(ClampValue(v, -32768, 32767)); }

void AccumulatePlain(const int16_t* data, uint32_t pos, uint32_t step, int32_t ampL, int32_t ampR, int32_t* left,
                     int32_t* right, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    const int16_t* s = data + 2 * (pos / 2048u);
    left[k] += (s[0] * ampL) / FullScaleAmp;
    right[k] += (s[1] * ampR) / FullScaleAmp;
    pos += step;
  }
}

void StorePlain(const int32_t* left, const int32_t* right, TMixFrame* out, int32_t frames) {
  for (int32_t f = 0; f < frames; ++f) out[f] = {Clamp16(left[f]), Clamp16(right[f])};
}

#ifdef TARNAVELLE_X86_64

// The vector loops read each sample frame as one 32-bit word, left in its low half and
// right in its high half, and form the products with madd: the word times (amp, 0) is the
// left product, times (0, amp) the right one. An amplitude above 32767 is not a 16-bit
// factor: it is taken as 4 x (amp div 4) + amp mod 4.
//
// Then div 768, truncating, exact in floats. With amplitudes up to 256 the product p has
// at most 2^23 in magnitude and converts exactly; p x (1/768 rounded up) lies at most
// 1/3072 above p / 768 and rounds by at most 1/2048, so it never reaches the next integer
// (whose distance is at least 1/768) and never falls below an exact quotient. A larger
// product is divided by 256 first (exact in integers); that quotient v has at most 2^23
// in magnitude, and v x (1/3 rounded up) lies at most 1/12 above v / 3 and rounds by at
// most 1/8, below the next integer (at least 1/3 away).
enum TAmpRange { arSmall, arMedium, arLarge };

TAmpRange RangeOf(int32_t ampL, int32_t ampR) {
  const int32_t amp = MaxValue(ampL, ampR);
  return amp <= 256 ? arSmall : amp <= 32767 ? arMedium : arLarge;
}

constexpr float OneThird = 1.0f / 3.0f;

// One channel's factors in its half of each word.
struct TChannelAmp {
  int32_t Coarse = 0;  // amp, or amp div 4 when large
  int32_t Fine = 0;    // amp mod 4 when large
};

TChannelAmp ChannelAmp(int32_t amp, bool right, TAmpRange range) {
  const int32_t coarse = range == arLarge ? amp / 4 : amp;
  const int32_t fine = range == arLarge ? amp % 4 : 0;
  const uint32_t shift = right ? 16 : 0;
  return {static_cast<int32_t>(static_cast<uint32_t>(coarse) << shift),
          static_cast<int32_t>(static_cast<uint32_t>(fine) << shift)};
}

// A run that advances at most four frames a frame asks for its cache lines at once, so
// that their loads overlap.
void PrefetchRun(const char* bytes, uint32_t pos, uint32_t step, int32_t n) {
  if (n <= 0 || step > 4 * 2048u) return;
  const char* last = bytes + BytesPerFrame * static_cast<size_t>((pos + static_cast<uint32_t>(n - 1) * step) / 2048u);
  for (const char* line = bytes + BytesPerFrame * static_cast<size_t>(pos / 2048u); line <= last; line += 64)
    __builtin_prefetch(line);
}

void CopyFrame(const char* bytes, uint32_t index, uint32_t* word) {
  std::memcpy(word, bytes + BytesPerFrame * static_cast<size_t>(index), BytesPerFrame);
}

// The gathers put the sample frames of a run into words, padded with silent frames to
// the next group of eight. They load frame by frame: the vector gathers are slower on some
// processors.
// The words of a run times the amplitudes, div 768, added to the sums: four frames at a
// time on the baseline, eight with AVX2.
struct TWordsSse2 {
  // Two positions carried in one 64-bit value, so that the loads wait on half as many
  // additions: every position read is below 2^31, so the lower one never carries into the
  // upper one.
  static void Gather(const int16_t* data, uint32_t pos, uint32_t step, uint32_t* words, int32_t n) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    PrefetchRun(bytes, pos, step, n);
    uint64_t pair = pos | uint64_t{pos + step} << 32;
    const uint64_t advance = uint64_t{2 * step} * 0x100000001u;
    int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
      CopyFrame(bytes, static_cast<uint32_t>(pair) / 2048u, &words[k]);
      CopyFrame(bytes, static_cast<uint32_t>(pair >> 32) / 2048u, &words[k + 1]);
      pair += advance;
    }
    if (k < n) CopyFrame(bytes, static_cast<uint32_t>(pair) / 2048u, &words[k++]);
    for (; k % RenderSumGroup != 0; ++k) words[k] = 0;
  }

  template <TAmpRange Range>
  static __m128i Quotients(__m128i words, __m128i coarse, __m128i fine) {
    __m128i p = _mm_madd_epi16(words, coarse);
    if constexpr (Range == arLarge) p = _mm_add_epi32(_mm_slli_epi32(p, 2), _mm_madd_epi16(words, fine));
    if constexpr (Range == arSmall) {
      return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(p), _mm_set1_ps(OneThird / 256.0f)));
    } else {
      // p div 256: the arithmetic shift rounds down, so a negative product gets 255 first.
      const __m128i v = _mm_srai_epi32(_mm_add_epi32(p, _mm_srli_epi32(_mm_srai_epi32(p, 31), 24)), 8);
      return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(OneThird)));
    }
  }

  template <TAmpRange Range>
  static void Add(const uint32_t* words, TChannelAmp l, TChannelAmp r, int32_t* left, int32_t* right, int32_t n) {
    const __m128i lCoarse = _mm_set1_epi32(l.Coarse);
    const __m128i lFine = _mm_set1_epi32(l.Fine);
    const __m128i rCoarse = _mm_set1_epi32(r.Coarse);
    const __m128i rFine = _mm_set1_epi32(r.Fine);
    for (int32_t k = 0; k < n; k += 4) {
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(words + k));
      auto* pl = reinterpret_cast<__m128i*>(left + k);
      auto* pr = reinterpret_cast<__m128i*>(right + k);
      _mm_storeu_si128(pl, _mm_add_epi32(_mm_loadu_si128(pl), Quotients<Range>(w, lCoarse, lFine)));
      _mm_storeu_si128(pr, _mm_add_epi32(_mm_loadu_si128(pr), Quotients<Range>(w, rCoarse, rFine)));
    }
  }
};

#define TARNAVELLE_AVX2 __attribute__((target("avx2")))

struct TWordsAvx2 {
  // Eight frame indices at a time from a vector of positions.
  TARNAVELLE_AVX2 static void Gather(const int16_t* data, uint32_t pos, uint32_t step, uint32_t* words, int32_t n) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    PrefetchRun(bytes, pos, step, n);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(pos)),
                                         _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(step))));
    const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
    alignas(32) uint32_t index[RenderSumGroup];
    for (int32_t k = 0; k < n; k += RenderSumGroup) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_srli_epi32(positions, 11));
      positions = _mm256_add_epi32(positions, advance);
      if (k + RenderSumGroup <= n) {
        for (int32_t j = 0; j < RenderSumGroup; ++j) CopyFrame(bytes, index[j], &words[k + j]);
      } else {
        // The last group: only the frames of the run are read.
        for (int32_t j = 0; j < RenderSumGroup; ++j) {
          if (k + j < n)
            CopyFrame(bytes, index[j], &words[k + j]);
          else
            words[k + j] = 0;
        }
      }
    }
  }

  template <TAmpRange Range>
  TARNAVELLE_AVX2 static __m256i Quotients(__m256i words, __m256i coarse, __m256i fine) {
    __m256i p = _mm256_madd_epi16(words, coarse);
    if constexpr (Range == arLarge) p = _mm256_add_epi32(_mm256_slli_epi32(p, 2), _mm256_madd_epi16(words, fine));
    if constexpr (Range == arSmall) {
      return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(p), _mm256_set1_ps(OneThird / 256.0f)));
    } else {
      const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(p, _mm256_srli_epi32(_mm256_srai_epi32(p, 31), 24)), 8);
      return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(OneThird)));
    }
  }

  template <TAmpRange Range>
  TARNAVELLE_AVX2 static void Add(const uint32_t* words, TChannelAmp l, TChannelAmp r, int32_t* left, int32_t* right,
                                  int32_t n) {
    const __m256i lCoarse = _mm256_set1_epi32(l.Coarse);
    const __m256i lFine = _mm256_set1_epi32(l.Fine);
    const __m256i rCoarse = _mm256_set1_epi32(r.Coarse);
    const __m256i rFine = _mm256_set1_epi32(r.Fine);
    for (int32_t k = 0; k < n; k += 8) {
      const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + k));
      auto* pl = reinterpret_cast<__m256i*>(left + k);
      auto* pr = reinterpret_cast<__m256i*>(right + k);
      _mm256_storeu_si256(pl, _mm256_add_epi32(_mm256_loadu_si256(pl), Quotients<Range>(w, lCoarse, lFine)));
      _mm256_storeu_si256(pr, _mm256_add_epi32(_mm256_loadu_si256(pr), Quotients<Range>(w, rCoarse, rFine)));
    }
  }
};

template <class Words>
void AccumulateVector(const int16_t* data, uint32_t pos, uint32_t step, int32_t ampL, int32_t ampR, int32_t* left,
                      int32_t* right, int32_t n) {
  alignas(32) uint32_t words[RenderSumStride];
  Words::Gather(data, pos, step, words, n);
  const TAmpRange range = RangeOf(ampL, ampR);
  const TChannelAmp l = ChannelAmp(ampL, false, range);
  const TChannelAmp r = ChannelAmp(ampR, true, range);
  switch (range) {
    case arSmall:
      Words::template Add<arSmall>(words, l, r, left, right, n);
      break;
    case arMedium:
      Words::template Add<arMedium>(words, l, r, left, right, n);
      break;
    case arLarge:
      Words::template Add<arLarge>(words, l, r, left, right, n);
      break;
  }
}

// Saturating packs clamp to -32768..32767.
void StoreSse2(const int32_t* left, const int32_t* right, TMixFrame* out, int32_t frames) {
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i l = _mm_packs_epi32(at(left + f), at(left + f + 4));
    const __m128i r = _mm_packs_epi32(at(right + f), at(right + f + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f + 4), _mm_unpackhi_epi16(l, r));
  }
  StorePlain(left + f, right + f, out + f, frames - f);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif  // TARNAVELLE_X86_64

struct TPathKernels {
  TRenderPath Path;
  TRenderKernels Kernels;
};

#ifdef TARNAVELLE_X86_64
constexpr TPathKernels Paths[] = {
    {rpPlain, {AccumulatePlain, StorePlain}},
    {rpSse2, {AccumulateVector<TWordsSse2>, StoreSse2}},
    {rpAvx2, {AccumulateVector<TWordsAvx2>, StoreSse2}},
};
#else
constexpr TPathKernels Paths[] = {{rpPlain, {AccumulatePlain, StorePlain}}};
#endif

bool Runs(TRenderPath path) {
  switch (path) {
    case rpPlain:
      return true;
#ifdef TARNAVELLE_X86_64
    case rpSse2:
      return true;
    case rpAvx2:
      return HasAvx2();
#endif
    default:
      return false;
  }
}

TRenderPath InitialPath() {
  const char* chosen = std::getenv("TARNAVELLE_RENDER_PATH");
  const std::string_view name = chosen ? chosen : "";
  const TRenderPath path = name == "plain" ? rpPlain : name == "sse2" ? rpSse2 : name == "avx2" ? rpAvx2 : BestRenderPath();
  return Runs(path) ? path : BestRenderPath();
}

// Set once at the first render, or by SetRenderPath; read once per render.
std::atomic<const TPathKernels*> Current{nullptr};

const TPathKernels& CurrentPath() {
  const TPathKernels* k = Current.load(std::memory_order_acquire);
  if (k == nullptr) {
    const TPathKernels* first = &Paths[InitialPath()];
    if (Current.compare_exchange_strong(k, first, std::memory_order_acq_rel)) k = first;
  }
  return *k;
}

}  // namespace

TRenderPath BestRenderPath() {
  for (TRenderPath path : {rpAvx2, rpSse2})
    if (Runs(path)) return path;
  return rpPlain;
}

const TRenderKernels& RenderKernels() { return CurrentPath().Kernels; }

TRenderPath RenderPath() { return CurrentPath().Path; }

bool SetRenderPath(TRenderPath path) {
  if (!Runs(path)) return false;
  Current.store(&Paths[path], std::memory_order_release);
  return true;
}
