// Value, geometry, size-text, file-name, path and mask helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Words.h"

template <class T>
constexpr T MinValue(T a, T b) {
  return a > b ? b : a;
}

template <class T>
constexpr T MaxValue(T a, T b) {
  return a < b ? b : a;
}

// v kept within lo..hi; when lo > hi the upper bound wins.
template <class T>
constexpr T ClampValue(T v, T lo, T hi) {
  return MinValue(MaxValue(v, lo), hi);
}

void SwapValues(int32_t& a, int32_t& b);

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// Edges included; the corners may come in either order.
bool PointInBox(const TPoint& p, const TRect& r);
// The decimal digits of n read as digits of base `base`.
int32_t DigitsInBase(int32_t n, int32_t base);
// The size with the largest unit (KB, MB, GB, TB of 1024) that fits; "-" for 0 or less.
std::string SizeToText(int64_t size, uint8_t decimals);

// Path styles: 0 "\" with ":" drives (the emulated device's own paths), 1 "/" with URL
// clean-up, 2 and 3 no folder delimiter; the native style is "/" without drives.
using TPathStyle = uint8_t;
constexpr TPathStyle psDevice = 0;
constexpr TPathStyle psUrl = 1;
constexpr TPathStyle psNative = 5;
extern const char PathDelimiters[5];

// Folder delimiter of a style (0 for none); drive delimiter (0 for none).
char FolderDelimiter(TPathStyle style);
char DriveDelimiter(TPathStyle style);

std::string JoinWithSeparator(const std::string& a, const std::string& b, char sep);
std::string JoinPath(const std::string& a, const std::string& b, TPathStyle style);
// The program folder with a trailing delimiter, then name.
std::string AppPath(const std::string& name = std::string());
std::string PathDir(const std::string& fileName, TPathStyle style);
std::string PathName(const std::string& fileName, TPathStyle style);
std::string PathExt(const std::string& fileName, TPathStyle style);
std::string PathNameNoExt(const std::string& fileName, TPathStyle style);
std::string ChangeExt(const std::string& fileName, const std::string& ext, TPathStyle style);
std::string UrlScheme(const std::string& s);
std::string UrlHost(const std::string& s);

// File-mask match: "*" any run, "?" one character, letters without regard to case.
bool MatchesMask(const std::string& name, const std::string& mask);
bool MatchesMaskList(const std::string& fileName, const std::string& masks, const TCharSet& delims,
                     TPathStyle style = psNative);
bool MatchesExtList(const std::string& fileName, const std::string& exts, const TCharSet& delims,
                    TPathStyle style = psNative);
int32_t IndexOfExtList(const std::string& fileName, const std::vector<std::string>& lists,
                       TPathStyle style = psNative);

std::string PadText(const std::string& src, char ch, int32_t len, bool right);
std::string CollapseRuns(const std::string& src, char ch);
// Reseeds the generator from the tick count, then draws len characters of chars.
std::string RandomString(const std::string& chars, int32_t len);
std::string RandomStringFromSet(const TCharSet& chars, int32_t len);
