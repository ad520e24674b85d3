/*
 * Implements 1-based delimited-word access together with replacement, character-set and case
 * helpers. A word is whatever lies between delimiters, so empty words count. ForwardPosition finds
 * word n from the start, and WordPosition reuses it on the reversed text to handle negative n.
 * ExtractWord, ExtractWordsFrom and WordIndex all work through WordPosition. ReplaceAll searches a
 * lowered copy when the case is to be ignored, but edits the original text.
 */
#include "common/Words.h"

#include <algorithm>

namespace {

// The cast keeps bytes 128..255 from reading as negative and counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Word n ends at the nth delimiter or at the last character. In "ab,cd" with n 2, the final 'd'
// ends the word, so stop 5, and the scan back meets ',' at 3, so start 4. In "a,,b" word 2 gives
// start 3, stop 2, which is how an empty word shows.
bool ForwardPosition(const std::string& text, int32_t n, int32_t& start, int32_t& stop, const TCharSet& delims) {
  const int32_t len = static_cast<int32_t>(text.size());
  for (int32_t i = 1; i <= len && n > 0; ++i) {
    const bool isDelim = delims.Contains(text[static_cast<size_t>(i - 1)]);
    // Non-delimiters matter only at the last character, where they end the final word.
    if (!isDelim && i != len) continue;
    if (--n != 0) continue;
    stop = isDelim ? i - 1 : i;
    int32_t p = stop;
    while (p > 0 && !delims.Contains(text[static_cast<size_t>(p - 1)])) --p;
    start = p + 1;
    return true;
  }
  return false;
}

}  // namespace

// One more word than delimiters: "a,b" gives 2, "," gives 2, and only empty text gives 0.
int32_t WordCount(const std::string& text, const TCharSet& delims) {
  if (text.empty()) return 0;
  return 1 + CountChars(text, delims);
}

bool WordPosition(const std::string& text, int32_t n, int32_t& start, int32_t& stop, const TCharSet& delims) {
  start = 1;
  stop = 0;
  if (n > 0) return ForwardPosition(text, n, start, stop, delims);
  if (n == 0) return false;
  // Word -n is word n of the reversed text, and position p there is len + 1 - p here. For "ab,cd"
  // with n -1, reversed word 1 spans 1..2, so start 4 and stop 5.
  const std::string reversed(text.rbegin(), text.rend());
  int32_t rs = 0, re = 0;
  // -n cannot overflow for the word numbers a text can have; INT32_MIN has no word anyway.
  if (n == INT32_MIN || !ForwardPosition(reversed, -n, rs, re, delims)) return false;
  const int32_t len = static_cast<int32_t>(text.size());
  start = len + 1 - re;
  stop = len + 1 - rs;
  return true;
}

std::string ExtractWord(const std::string& text, int32_t n, const TCharSet& delims, bool trim) {
  int32_t start = 0, stop = 0;
  // An empty word, where stop < start, gives an empty result.
  if (!WordPosition(text, n, start, stop, delims) || stop < start) return {};
  std::string word = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start + 1));
  return trim ? Trim(word) : word;
}

std::string ExtractWordsFrom(const std::string& text, int32_t n, const TCharSet& delims, bool trim) {
  int32_t start = 0, stop = 0;
  if (!WordPosition(text, n, start, stop, delims)) return {};
  std::string result;
  // Positive n keeps everything from word n to the end, and negative n keeps everything up to the
  // end of that word. So "a,b,c" gives "b,c" for 2 and "a,b" for -2.
  if (n > 0) result = text.substr(static_cast<size_t>(start - 1));
  else result = text.substr(0, static_cast<size_t>(std::max(stop, 0)));
  return trim ? Trim(result) : result;
}

int32_t WordIndex(const std::string& word, const std::string& list, const TCharSet& delims, bool caseSensitive) {
  const int32_t count = WordCount(list, delims);
  const std::string target = caseSensitive ? word : UpperCase(word);
  // Each list word is trimmed before the comparison, but the word searched for is not. The result
  // is 1-based, and 0 means no match.
  for (int32_t i = 1; i <= count; ++i) {
    std::string w = ExtractWord(list, i, delims, true);
    if (!caseSensitive) w = UpperCase(w);
    if (w == target) return i;
  }
  return 0;
}

std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText, bool caseSensitive) {
  if (newText == oldText || oldText.empty()) return text;
  const std::string key = caseSensitive ? oldText : LowerCase(oldText);
  // When the replacement holds the old text, repeating from the start would never end, so the
  // search then resumes after each inserted text.
  const bool repeat = (caseSensitive ? newText : LowerCase(newText)).find(key) == std::string::npos;
  std::string result = text;
  size_t from = 0;
  for (;;) {
    const std::string hay = caseSensitive ? result : LowerCase(result);
    // Restarting at 0 also catches occurrences that a replacement creates: "aab" with "ab"
    // replaced by "b" becomes "ab" and then "b".
    const size_t p = hay.find(key, repeat ? 0 : from);
    if (p == std::string::npos) return result;
    // A position found in the lowered copy is valid in result, since LowerCase keeps the length.
    result = result.substr(0, p) + newText + result.substr(p + oldText.size());
    from = p + newText.size();
  }
}

std::string RemoveAll(const std::string& text, const std::string& oldText, bool caseSensitive) {
  return ReplaceAll(text, oldText, std::string(), caseSensitive);
}

int32_t CountChars(const std::string& text, const TCharSet& chars) {
  return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [&](char c) { return chars.Contains(c); }));
}

bool ContainsChars(const std::string& text, const TCharSet& chars) {
  return std::any_of(text.begin(), text.end(), [&](char c) { return chars.Contains(c); });
}

std::string ReplaceChars(const std::string& text, const TCharSet& chars, const std::string& repl) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (chars.Contains(c)) result += repl;
    else result += c;
  }
  return result;
}

std::string RemoveChars(const std::string& text, const TCharSet& chars) { return ReplaceChars(text, chars, std::string()); }

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string UpperCase(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerCase(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
