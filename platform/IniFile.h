// Settings file of "key=value" lines in sections. Sections and keys that the
// program does not touch are kept as they are. A file that cannot be read or written
// is reported once on standard error for the whole run, and the program goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TIniFile {
public:
  // Reads the file when it exists; a missing file reads as empty. A file that exists
  // but cannot be read (or is no regular file) reads as empty and is never written.
  explicit TIniFile(std::string fileName);
  ~TIniFile();  // writes pending changes
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The value as a 32-bit integer; def when the key is missing or holds no integer.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);

  // Writes the file now (WriteFileAtomically). False, reported, when it cannot be written.
  bool UpdateFile();

  const std::string& FileName() const { return FFileName; }

private:
  struct TImpl;
  std::string FFileName;
  std::unique_ptr<TImpl> FImpl;
  bool FDirty = false;
  bool FUnreadable = false;
};

// Integer text as the settings file holds it: optional blanks, sign, decimal digits
// or "$"/"0x" hexadecimal. False when the text is no 32-bit integer.
bool TryParseInteger(const std::string& text, int32_t& value);
