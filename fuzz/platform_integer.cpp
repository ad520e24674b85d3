// Integer texts of the settings file, against a reading of their grammar of its own:
// blanks, a sign, decimal digits or "$"/"0x" hexadecimal digits, blanks. Also settings
// files read whole, whose integer keys read as their texts do.
#include "fuzz/FuzzTarget.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The digit's value in base, or -1 for a character that is no digit of it: 'a' is 10, so in base
// 10 it gives -1.
int32_t Digit(char c, int32_t base) {
  int32_t d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

// The value of an integer text; false for any other text.
bool ReferenceInteger(const std::string& text, int32_t& value) {
  // Blanks are trimmed from both ends before the sign is looked at, so " +12\t" reads as 12.
  size_t first = 0, last = text.size();
  while (first < last && Blank(text[first])) ++first;
  while (last > first && Blank(text[last - 1])) --last;
  std::string s = text.substr(first, last - first);
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  int32_t base = 10;
  // The hexadecimal mark comes after the sign: "-0x80000000" is read, while "0x-1" is refused
  // because '-' is no digit.
  if (s.starts_with("$")) s.erase(0, 1), base = 16;
  else if (s.starts_with("0x") || s.starts_with("0X")) s.erase(0, 2), base = 16;
  // A sign or mark with no digits after it, as "$" or "-", is refused.
  if (s.empty()) return false;
  uint64_t magnitude = 0;
  for (char c : s) {
    const int32_t d = Digit(c, base);
    if (d < 0) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checked at every digit, so the 64-bit sum never overflows: "4294967296" is refused at its
    // last digit.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  // Hexadecimal may give the whole 32-bit pattern; otherwise the signed range holds.
  if (negative) {
    // A negative magnitude may reach 2^31, giving -2147483648 in decimal and hexadecimal alike.
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    // Positive hexadecimal keeps the bit pattern, so "$FFFFFFFF" reads as -1.
    if (base == 10 && magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  }
  return true;
}

std::string CheckIntegerText(const std::string& text) {
  int32_t value = 12345, expected = 12345;
  const bool ok = TryParseInteger(text, value);
  // The reader and the reference must agree first on whether the text is an integer, then on its
  // value.
  if (ok != ReferenceInteger(text, expected)) return ok ? "a text that is no integer was read" : "an integer text was refused";
  if (ok && value != expected) return "an integer text was read to another value";
  return {};
}

const char* const Keys[] = {"Touch", "Vibrate", "Mode", "LinkModeToFunc"};

std::string CheckIntegerInput(const TBytes& input) {
  const std::string text(input.begin(), input.end());
  std::string broken = CheckIntegerText(text);
  if (!broken.empty()) return broken;

  static const TTempDir folder;
  folder.Write("Input.ini", input);
  const TIniFile ini(folder.File("Input.ini"));
  for (const char* key : Keys) {
    const std::string found = ini.ReadString("Options", key, "");
    int32_t value = 0;
    // ReadInteger must give what TryParseInteger gives for the key's text, or the default -77
    // where TryParseInteger refuses that text.
    const int32_t expected = TryParseInteger(found, value) ? value : -77;
    if (ini.ReadInteger("Options", key, -77) != expected) return "an integer key does not read as its text";
  }
  return {};
}

std::vector<TBytes> IntegerSeeds() {
  std::vector<TBytes> seeds;
  for (const char* text : {"0", "-2147483648", "2147483647", " +12\t", "$FFFFFFFF", "0x7fffffff", "-0x80000000", "$",
                           "0x", "-", "12a", "4294967296"})
    seeds.push_back(BytesOf(text));
  // A whole settings file, with a Touch key under a second section besides those of Options.
  seeds.push_back(BytesOf("[Options]\nTouch=3\nVibrate=$10\nMode= 2 \nLinkModeToFunc=1\n[Other]\nTouch=x\n"));
  return seeds;
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "platform_integer",
                        .Dictionary = "integer",
                        .MaxLength = 1024,
                        .Seeds = IntegerSeeds,
                        .Check = CheckIntegerInput})
