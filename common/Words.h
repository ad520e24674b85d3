// Delimited words, substring replacement and character-set helpers.
// Text is 8-bit; positions are 1-based.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A set of 8-bit characters.
class TCharSet {
public:
  TCharSet() = default;
  TCharSet(std::initializer_list<char> chars) {
    for (char c : chars) Include(c);
  }
  static TCharSet Range(char first, char last) {
    TCharSet s;
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) s.FBits.set(static_cast<size_t>(c));
    return s;
  }
  void Include(char c) { FBits.set(static_cast<unsigned char>(c)); }
  bool Contains(char c) const { return FBits.test(static_cast<unsigned char>(c)); }
  bool Empty() const { return FBits.none(); }
  TCharSet operator+(const TCharSet& other) const {
    TCharSet s;
    s.FBits = FBits | other.FBits;
    return s;
  }

private:
  std::bitset<256> FBits;
};

int32_t WordCount(const std::string& text, const TCharSet& delims);
// Span of word n (n < 0 counts from the end); false when there is no word n.
// An empty word gives stop = start - 1.
bool WordPosition(const std::string& text, int32_t n, int32_t& start, int32_t& stop, const TCharSet& delims);
std::string ExtractWord(const std::string& text, int32_t n, const TCharSet& delims, bool trim = true);
std::string ExtractWordsFrom(const std::string& text, int32_t n, const TCharSet& delims, bool trim = true);
int32_t WordIndex(const std::string& word, const std::string& list, const TCharSet& delims, bool caseSensitive);

// Replaces Old by New until Old no longer occurs. When New holds Old the
// replacement could never finish: then one pass over the text replaces each
// occurrence once.
std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText, bool caseSensitive);
std::string RemoveAll(const std::string& text, const std::string& oldText, bool caseSensitive);

int32_t CountChars(const std::string& text, const TCharSet& chars);
bool ContainsChars(const std::string& text, const TCharSet& chars);
std::string ReplaceChars(const std::string& text, const TCharSet& chars, const std::string& repl);
std::string RemoveChars(const std::string& text, const TCharSet& chars);

// Removes the characters with codes 0..32 from both ends.
std::string Trim(const std::string& text);
// Only the letters a..z and A..Z change.
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);

// A list of texts, each with an optional record attached (a string list with objects).
template <class T>
struct TStringList {
  std::vector<std::string> Strings;
  std::vector<std::unique_ptr<T>> Objects;

  int32_t Count() const { return static_cast<int32_t>(Strings.size()); }
  void Add(std::string text, std::unique_ptr<T> object = nullptr) {
    Strings.push_back(std::move(text));
    Objects.push_back(std::move(object));
  }
  void Clear() {
    Strings.clear();
    Objects.clear();
  }
};

// Releases every record attached to the list; the texts stay.
template <class T>
void FreeListObjects(TStringList<T>& list) {
  for (auto& object : list.Objects) object.reset();
}
