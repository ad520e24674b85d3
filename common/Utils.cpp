/*
 * Implements the header's geometry, number, size-text, path, URL and mask helpers. Every path
 * function finds its delimiters through FolderDelimiter and DriveDelimiter for the given style, so
 * each split follows the PathDelimiters table. PathDir, PathName, PathExt and ChangeExt all share
 * LastDelimiter, which scans from the end of the text. The mask-list matchers cut their lists with
 * the word helpers and apply MatchesMask to the bare file name only. The random-string helpers
 * reseed the generator on every call.
 */
#include "common/Utils.h"

#include <cmath>
#include <charconv>

#include "platform/System.h"

// Indexed by style: entries 0..3 are the folder delimiters of styles 0..3, and entry 4 is the
// drive delimiter that every non-native style shares; '\0' means the style has none.
const char PathDelimiters[5] = {'\\', '/', '\0', '\0', ':'};

void SwapValues(int32_t& a, int32_t& b) {
  const int32_t t = a;
  a = b;
  b = t;
}

// Works on a copy so that either corner order counts: Left 10, Right 2 becomes 2..10, so X 5 is
// inside.
bool PointInBox(const TPoint& p, const TRect& r) {
  TRect b = r;
  if (b.Left > b.Right) SwapValues(b.Left, b.Right);
  if (b.Top > b.Bottom) SwapValues(b.Top, b.Bottom);
  return b.Left <= p.X && p.X <= b.Right && b.Top <= p.Y && p.Y <= b.Bottom;
}

// Each decimal digit d at position i, counted from the right, adds d * base^i: n 123 in base 8
// gives 3 + 2*8 + 1*64 = 83. Zero and negative n give 0 because the loop never runs. Digits are
// not checked against the base, so 19 in base 8 gives 9 + 8 = 17.
int32_t DigitsInBase(int32_t n, int32_t base) {
  uint32_t sum = 0;
  int i = 0;
  while (n > 0) {
    const int32_t d = n % 10;
    if (i == 0) {
      sum += static_cast<uint32_t>(d);
    } else {
      // nearbyint turns pow's floating result into the exact whole power.
      const double power = std::nearbyint(std::pow(static_cast<double>(base), i));
      // The power of a 10-digit number fits 64 bits only for small bases; saturate otherwise.
      const int64_t p = std::isfinite(power) && std::fabs(power) < 9.2e18 ? static_cast<int64_t>(power) : 0;
      sum += static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d) * p));
    }
    n /= 10;
    ++i;
  }
  return static_cast<int32_t>(sum);
}

// Units are tried from the largest, and the first one whose Bytes is not above size wins. For
// example, 1536 with 1 decimal gives 1536 / 1024 = 1.5, so "1.5 KB". Sizes below 1024 fall through
// to whole bytes, such as "512 B".
std::string SizeToText(int64_t size, uint8_t decimals) {
  struct TUnit {
    int64_t Bytes;
    char Letter;
  };
  static const TUnit units[] = {
      {1099511627776LL, 'T'}, {1073741824LL, 'G'}, {1048576LL, 'M'}, {1024LL, 'K'}};
  for (const TUnit& u : units) {
    if (u.Bytes > size) continue;
    // to_chars ignores the C library's locale: the point is always ".".
    const double q = static_cast<double>(size) / static_cast<double>(u.Bytes);
    // The integer part is at most about 16 digits and decimals at most 255, so 400 characters hold
    // any result.
    char buffer[400] = {};
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, q, std::chars_format::fixed, static_cast<int>(decimals));
    return std::string(buffer, r.ptr) + " " + u.Letter + "B";
  }
  if (size >= 1) return std::to_string(size) + " B";
  return "-";
}

// Styles 0..3 read their entry from the table, the native style is '/', and any other value has no
// folder delimiter.
char FolderDelimiter(TPathStyle style) {
  if (style == psNative) return '/';
  return style < 4 ? PathDelimiters[style] : '\0';
}

// Every style except the native one gets the table's drive delimiter.
char DriveDelimiter(TPathStyle style) { return style == psNative ? '\0' : PathDelimiters[4]; }

namespace {

// A '\0' delimiter means "none", which is why a NUL character in the text never counts as a
// delimiter.
bool IsDelimiter(char c, TPathStyle style) {
  const char folder = FolderDelimiter(style);
  const char drive = DriveDelimiter(style);
  return (folder != '\0' && c == folder) || (drive != '\0' && c == drive);
}

// 1-based position of the last folder or drive delimiter; 0 when there is none.
size_t LastDelimiter(const std::string& s, TPathStyle style, char also = '\0') {
  // The returned position counts the delimiter itself, so substr(i) is exactly the part after it.
  // A nonzero `also` (PathExt and ChangeExt pass '.') makes the last dot a stop as well.
  for (size_t i = s.size(); i > 0; --i) {
    const char c = s[i - 1];
    if (IsDelimiter(c, style) || (also != '\0' && c == also)) return i;
  }
  return 0;
}

}  // namespace

// A separator is added only when neither side already has one at the join, so "a/" with "b" and
// "a" with "b" both give "a/b". An empty a returns b unchanged.
std::string JoinWithSeparator(const std::string& a, const std::string& b, char sep) {
  if (a.empty()) return b;
  if (a.back() == sep || (!b.empty() && b.front() == sep)) return a + b;
  return a + sep + b;
}

std::string JoinPath(const std::string& a, const std::string& b, TPathStyle style) {
  return JoinWithSeparator(a, b, FolderDelimiter(style));
}

// Joining with an empty b adds the trailing delimiter that dir lacks, for example "/opt/x" becomes
// "/opt/x/", before name is appended.
std::string AppPath(const std::string& name) {
  const std::string dir = PathDir(ExePath(), psNative);
  std::string s = JoinPath(dir, std::string(), psNative);
  if (!name.empty()) s = JoinWithSeparator(s, name, FolderDelimiter(psNative));
  return s;
}

std::string UrlScheme(const std::string& s) {
  const size_t p = s.find("://");
  if (p == std::string::npos) return {};
  return s.substr(0, p + 1);
}

std::string UrlHost(const std::string& s) {
  const std::string scheme = LowerCase(UrlScheme(s));
  if (scheme.empty() || scheme == "file:") return {};
  size_t i = scheme.size();
  while (i < s.size() && s[i] == '/') ++i;
  const size_t end = s.find('/', i);
  return s.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

std::string PathDir(const std::string& fileName, TPathStyle style) {
  const char folder = FolderDelimiter(style);
  size_t i = LastDelimiter(fileName, style);
  // Drops the trailing folder delimiter unless a delimiter comes just before it. So "\a\b.txt" in
  // device style gives "\a", while "c:\x" keeps "c:\" because ':' precedes the '\'.
  if (i > 1 && folder != '\0' && fileName[i - 1] == folder && !IsDelimiter(fileName[i - 2], style)) --i;
  std::string result = fileName.substr(0, i);
  if (style != psDevice && style != psNative) {
    result = RemoveAll(result, UrlHost(result), false);
    result = RemoveAll(result, UrlScheme(result) + "//", false);
    while (!result.empty() && folder != '\0' && result.front() == folder) result.erase(0, 1);
  }
  return result;
}

// Everything after the last folder or drive delimiter, or the whole text when there is none.
std::string PathName(const std::string& fileName, TPathStyle style) {
  return fileName.substr(LastDelimiter(fileName, style));
}

std::string PathExt(const std::string& fileName, TPathStyle style) {
  const size_t i = LastDelimiter(fileName, style, '.');
  // The dot is treated as one more stop, so a delimiter after the last dot means there is no
  // extension: "a.b/c" gives "", while "x.tar.gz" gives ".gz", dot included.
  if (i == 0 || fileName[i - 1] != '.') return {};
  return fileName.substr(i - 1);
}

std::string PathNameNoExt(const std::string& fileName, TPathStyle style) {
  const std::string name = PathName(fileName, style);
  const size_t ext = PathExt(fileName, style).size();
  return name.substr(0, name.size() >= ext ? name.size() - ext : 0);
}

std::string ChangeExt(const std::string& fileName, const std::string& ext, TPathStyle style) {
  const size_t i = LastDelimiter(fileName, style, '.');
  // The text from the last dot on is removed, then JoinWithSeparator adds a dot unless ext starts
  // with one. So "a.txt" with either "bak" or ".bak" gives "a.bak".
  const std::string base = (i > 0 && fileName[i - 1] == '.') ? fileName.substr(0, i - 1) : fileName;
  return JoinWithSeparator(base, ext, '.');
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  // Iterative wildcard match with one backtrack point for the last "*".
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  size_t n = 0, m = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    // '?' or the same letter, with only A..Z folded to lower case, moves both positions on.
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && lower(mask[m]) == lower(name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers where the star is and where the name stood, then first tries letting the star
      // match nothing.
      star = m++;
      mark = n;
    } else if (star != std::string::npos) {
      // After a mismatch, the last star takes one more name character and matching restarts just
      // after it. For "a*c" against "abc", 'c' fails on 'b', the star takes 'b', and 'c' then
      // matches.
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

namespace {

template <class MakeMask>
bool MatchesList(const std::string& fileName, const std::string& list, const TCharSet& delims, TPathStyle style,
                 MakeMask makeMask) {
  const std::string name = PathName(fileName, style);
  // Empty words count as masks: in "a,,b" the middle word is the empty mask, which matches only an
  // empty name. An empty list has no words and gives false.
  const int32_t count = WordCount(list, delims);
  for (int32_t n = 1; n <= count; ++n) {
    // The name holds no folder delimiter, so a mask that holds one never matches.
    if (MatchesMask(name, makeMask(ExtractWord(list, n, delims, true)))) return true;
  }
  return false;
}

}  // namespace

bool MatchesMaskList(const std::string& fileName, const std::string& masks, const TCharSet& delims, TPathStyle style) {
  return MatchesList(fileName, masks, delims, style, [](const std::string& w) { return w; });
}

bool MatchesExtList(const std::string& fileName, const std::string& exts, const TCharSet& delims, TPathStyle style) {
  // Each extension becomes a mask, and JoinWithSeparator does not double the dot, so "txt" and
  // ".txt" both become "*.txt".
  return MatchesList(fileName, exts, delims, style, [](const std::string& w) { return JoinWithSeparator("*", w, '.'); });
}

// 0-based index of the first list that matches, with ',' and ';' separating its extensions; -1
// when none does.
int32_t IndexOfExtList(const std::string& fileName, const std::vector<std::string>& lists, TPathStyle style) {
  for (size_t i = 0; i < lists.size(); ++i)
    if (MatchesExtList(fileName, lists[i], TCharSet{',', ';'}, style)) return static_cast<int32_t>(i);
  return -1;
}

std::string PadText(const std::string& src, char ch, int32_t len, bool right) {
  // Text that is already len long or longer comes back unchanged. Otherwise "7" with '0', 3 and
  // left padding gives "007".
  if (len <= static_cast<int32_t>(src.size())) return src;
  const std::string fill(static_cast<size_t>(len) - src.size(), ch);
  return right ? src + fill : fill + src;
}

std::string CollapseRuns(const std::string& src, char ch) {
  std::string result;
  result.reserve(src.size());
  for (char c : src)
    if (c != ch || result.empty() || result.back() != ch) result += c;
  return result;
}

std::string RandomString(const std::string& chars, int32_t len) {
  Randomize();
  std::string result;
  // The reseed happens even when chars is empty, and an empty chars gives an empty result whatever
  // len is.
  if (chars.empty()) return result;
  for (int32_t i = 0; i < len; ++i) result += chars[static_cast<size_t>(Random(static_cast<int32_t>(chars.size())))];
  return result;
}

std::string RandomStringFromSet(const TCharSet& chars, int32_t len) {
  std::string members;
  // Code 0 is never taken, and the members are listed in ascending code order.
  for (int c = 1; c <= 255; ++c)
    if (chars.Contains(static_cast<char>(c))) members += static_cast<char>(c);
  return RandomString(members, len);
}
