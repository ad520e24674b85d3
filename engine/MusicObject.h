// Base of every document object, the 32-byte file header and the body framing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteStream.h"

class TMusic;

// Opens the header text of every document file.
inline constexpr char FileSignature[] = "Farovinthale ";
inline constexpr uint16_t DocumentVersion = 256;
inline constexpr size_t FileHeaderSize = 32;

// Length-prefixed string: a signed 32-bit count, then the bytes.
std::string ReadString(TByteReader& stream);
void WriteString(const std::string& text, TByteWriter& stream);

// The 32-byte header for a kind word.
std::vector<uint8_t> MakeFileHeader(const std::string& kindName);
// The header text: the bytes before the first zero, or all 32 when there is none.
std::string FileHeaderText(const uint8_t* header, size_t size);

// What LoadFromFile did.
enum class TLoadOutcome { loMissing, loRefused, loLoaded };

// The common prefix of every body, read completely before it is applied.
struct TObjectPrefix {
  std::string Name;
  std::string Comment;
  uint16_t Group = 0;
  uint16_t Version = 0;
};

class TMusicObject {
public:
  // Sets the fields; a concrete class's constructor brings itself to its cleared state.
  TMusicObject(TMusic* owner, int32_t group);
  virtual ~TMusicObject() = default;
  TMusicObject(const TMusicObject&) = delete;
  TMusicObject& operator=(const TMusicObject&) = delete;

  virtual void Clear() = 0;
  virtual std::string KindName() const = 0;
  // Writes the body: the common prefix, then the class's own fields.
  virtual void SaveToStream(TByteWriter& stream) const;
  // Reads a body and replaces the content. A body that cannot be read completely
  // raises EReadError and leaves the object as it was.
  virtual void LoadFromStream(TByteReader& stream);
  // Reads a body and adds its content; the object keeps its name and comment.
  virtual void MergeFromStream(TByteReader& stream);

  // About how many bytes of its own the body takes, sample data not counted (a save holds
  // that by reference): the room a save makes beforehand.
  virtual size_t SavedSizeHint() const;

  // Header and body as the file holds them.
  std::vector<uint8_t> SaveToBytes() const;
  // The same bytes into stream.
  void WriteDocument(TByteWriter& stream) const;
  // Writes header and body; the old file stays intact when the write fails (EFileError).
  void SaveToFile(const std::string& fileName) const;
  // Checks the header and reads the body; returns Name. A missing file returns ""
  // and changes nothing; a file of another kind shows the wrong-format message.
  std::string LoadFromFile(const std::string& fileName, TLoadOutcome* outcome = nullptr);
  // The same on bytes already in memory (a whole file: header, then body).
  std::string LoadFromBytes(const std::vector<uint8_t>& bytes, TLoadOutcome* outcome = nullptr);

  // "Wrong file format for <kind>!"
  std::string WrongFormatText() const;

  TMusic* Owner = nullptr;
  std::string Name;
  std::string Comment;
  uint16_t Group = 0;
  uint16_t Version = DocumentVersion;

protected:
  static TObjectPrefix ReadPrefix(TByteReader& stream);
  void ApplyPrefix(const TObjectPrefix& prefix);
  // The merge keeps Name and Comment.
  void ApplyMergedPrefix(const TObjectPrefix& prefix);
};
