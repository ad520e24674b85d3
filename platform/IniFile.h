// Settings file of "key=value" lines in sections. Sections and keys that the
// program does not touch are kept as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TIniFile {
public:
  // Reads the file when it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(std::string fileName);
  ~TIniFile();  // writes pending changes; errors are dropped here
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The value as a 32-bit integer; def when the key is missing or holds no integer.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);

  // Writes the file now (through a temporary file renamed over it). False on failure.
  bool UpdateFile();

  const std::string& FileName() const { return FFileName; }

private:
  struct TImpl;
  std::string FFileName;
  std::unique_ptr<TImpl> FImpl;
  bool FDirty = false;
};

// Integer text as the settings file holds it: optional blanks, sign, decimal digits
// or "$"/"0x" hexadecimal. False when the text is no 32-bit integer.
bool TryParseInteger(const std::string& text, int32_t& value);
