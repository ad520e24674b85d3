/*
 * Wraps a SimpleIni document behind a private implementation: the constructor loads the file once,
 * reads and writes act on the copy in memory, and UpdateFile or the destructor saves it whole
 * through WriteFileAtomically. A file that existed but failed to load sets FUnreadable, which
 * blocks every later save so that its contents are not replaced by an empty document. Failures go
 * to ReportOnce, which prints at most one line per file name for the whole process.
 * TryParseInteger gives the integer reading of values.
 */
#include "platform/IniFile.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include <sys/stat.h>

#include "platform/Files.h"

namespace {

// One line on standard error for each settings file that fails, however often it does.
void ReportOnce(const std::string& fileName, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    const std::lock_guard lock(mutex);
    // insert gives false for a name already in the set, so later failures of the same file print
    // nothing; the print itself runs after the lock is released.
    if (!reported.insert(fileName).second) return;
  }
  std::fprintf(stderr, "tarnavelle: %s\n", text.c_str());
}

}  // namespace

struct TIniFile::TImpl {
  // The three flags turn off UTF-8 mode, repeated keys and multi-line values.
  CSimpleIniA Ini{false, false, false};
};

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)), FImpl(std::make_unique<TImpl>()) {
  // Saved lines come out as key=value, with no blanks around the equals sign.
  FImpl->Ini.SetSpaces(false);
  struct stat st {};
  // Only a missing file reads as empty without a report; any other stat failure still goes on to
  // the read, which then throws and marks the file unreadable.
  if (::stat(FFileName.c_str(), &st) != 0 && errno == ENOENT) return;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(FFileName);
    if (FImpl->Ini.LoadData(reinterpret_cast<const char*>(bytes.data()), bytes.size()) < 0)
      throw EFileError("Cannot read file \"" + FFileName + "\": out of memory");
  } catch (const std::exception& e) {
    // Writing it back would lose what it holds.
    FImpl->Ini.Reset();
    FUnreadable = true;
    ReportOnce(FFileName, std::string(e.what()) + "; the settings in it are not used or changed");
  }
}

TIniFile::~TIniFile() {
  if (FDirty) UpdateFile();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const char* v = FImpl->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return v ? std::string(v) : def;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  const char* v = FImpl->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
  int32_t value = 0;
  // A value that is present but no 32-bit integer, such as "abc" or "3000000000", gives def.
  if (v && TryParseInteger(v, value)) return value;
  return def;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FImpl->Ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  FImpl->Ini.SetValue(section.c_str(), key.c_str(), value.c_str());
  FDirty = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

bool TIniFile::UpdateFile() {
  if (FUnreadable) return false;
  // Tried once: the destructor does not try again.
  FDirty = false;
  try {
    std::string text;
    if (FImpl->Ini.Save(text) < 0) throw EFileError("Cannot write file \"" + FFileName + "\": out of memory");
    WriteFileAtomically(FFileName, std::vector<uint8_t>(text.begin(), text.end()));
  } catch (const std::exception& e) {
    ReportOnce(FFileName, std::string(e.what()) + "; the settings are not kept");
    return false;
  }
  return true;
}

bool TryParseInteger(const std::string& text, int32_t& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // "$1F" and "0x1F" both read as 31; "0x" alone moves past the mark and then fails the check for
  // missing digits.
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t magnitude = 0;
  const size_t firstDigit = i;
  for (; i < n; ++i) {
    const char c = text[i];
    unsigned d = 0;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    magnitude = magnitude * base + d;
    // Stopping once the value passes 2^32 keeps the 64-bit sum from overflowing on long texts;
    // every bound tested later lies below this one.
    if (magnitude > 0x100000000ull) return false;
  }
  // A sign or a hexadecimal mark without digits is no integer.
  if (i == firstDigit) return false;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != n) return false;
  if (base == 16 && !negative) {
    // Hexadecimal texts may give the full 32-bit pattern.
    if (magnitude > 0xFFFFFFFFull) return false;
    // "$FFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN; a signed hexadecimal text such as
    // "-$10" goes on to the decimal rules below.
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return true;
  }
  if (negative) {
    // 0x80000000 passes only here, since -2147483648 is the one value whose magnitude has no
    // positive int32.
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}
