/*
 * Frames every document file as a 32-byte zero-padded header holding the signature and the kind
 * word, followed by a body. The body opens with a common prefix: name and comment joined by a
 * carriage return in one length-prefixed string, then group and version as 16-bit values. Saving
 * runs SaveToFile, SaveToBytes, WriteDocument and then the virtual SaveToStream. Loading runs
 * LoadFromFile, LoadFromBytes and then the virtual LoadFromStream. The prefix is read whole into a
 * TObjectPrefix before ApplyPrefix or ApplyMergedPrefix sets any field, so a read that raises part
 * way leaves the object's fields as they were.
 */
#include "engine/MusicObject.h"

#include <cstring>

#include "common/Words.h"
#include "platform/ErrorBox.h"
#include "platform/Files.h"

namespace {
// Only the carriage return separates the name from the comment inside the stored label.
const TCharSet LabelDelims{'\r'};
}

std::string ReadString(TByteReader& stream) {
  const int32_t n = stream.ReadI32();
  // The count is checked as n items of one byte before the buffer is sized from it.
  stream.RequireItems(n, 1);
  std::string text(static_cast<size_t>(n), '\0');
  stream.ReadBytes(text.data(), text.size());
  return text;
}

void WriteString(const std::string& text, TByteWriter& stream) {
  stream.WriteI32(static_cast<int32_t>(text.size()));
  stream.WriteBytes(text.data(), text.size());
}

std::vector<uint8_t> MakeFileHeader(const std::string& kindName) {
  std::vector<uint8_t> header(FileHeaderSize, 0);
  const std::string text = std::string(FileSignature) + kindName;
  // At most 31 bytes are copied, so the last byte of the header always stays zero. For example,
  // the 13-character signature plus "System" copies 19 bytes and leaves 13 zeros.
  std::memcpy(header.data(), text.data(), std::min(text.size(), FileHeaderSize - 1));
  return header;
}

std::string FileHeaderText(const uint8_t* header, size_t size) {
  // The scan never passes size, so a header without a zero byte is not read beyond its end.
  size_t n = 0;
  while (n < size && header[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(header), n);
}

// Only the low 16 bits of group are kept, so 65537 becomes 1 and -1 becomes 65535.
TMusicObject::TMusicObject(TMusic* owner, int32_t group)
    : Owner(owner), Group(static_cast<uint16_t>(static_cast<uint32_t>(group))) {}

void TMusicObject::SaveToStream(TByteWriter& stream) const {
  WriteString(Name + '\r' + Comment, stream);
  stream.WriteU16(Group);
  stream.WriteU16(Version);
}

TObjectPrefix TMusicObject::ReadPrefix(TByteReader& stream) {
  TObjectPrefix p;
  const std::string label = ReadString(stream);
  // The label is split at carriage returns: the first word becomes Name, and the words from the
  // second on become Comment.
  p.Comment = ExtractWordsFrom(label, 2, LabelDelims, true);
  p.Name = ExtractWord(label, 1, LabelDelims, true);
  p.Group = stream.ReadU16();
  p.Version = stream.ReadU16();
  return p;
}

void TMusicObject::ApplyPrefix(const TObjectPrefix& prefix) {
  Name = prefix.Name;
  Comment = prefix.Comment;
  ApplyMergedPrefix(prefix);
}

void TMusicObject::ApplyMergedPrefix(const TObjectPrefix& prefix) {
  Group = prefix.Group;
  Version = prefix.Version;
}

void TMusicObject::LoadFromStream(TByteReader& stream) { ApplyPrefix(ReadPrefix(stream)); }

// A merge takes the stored Group and Version but keeps the object's own Name and Comment.
void TMusicObject::MergeFromStream(TByteReader& stream) { ApplyMergedPrefix(ReadPrefix(stream)); }

size_t TMusicObject::SavedSizeHint() const {
  // The prefix, and the fields of an object of fixed size.
  return FileHeaderSize + 256 + Name.size() + Comment.size();
}

void TMusicObject::WriteDocument(TByteWriter& stream) const {
  const std::vector<uint8_t> header = MakeFileHeader(KindName());
  stream.WriteBytes(header.data(), header.size());
  SaveToStream(stream);
}

std::vector<uint8_t> TMusicObject::SaveToBytes() const {
  TByteWriter w;
  WriteDocument(w);
  return w.Take();
}

void TMusicObject::SaveToFile(const std::string& fileName) const { WriteFileAtomically(fileName, SaveToBytes()); }

std::string TMusicObject::WrongFormatText() const { return "Wrong file format for " + KindName() + "!"; }

std::string TMusicObject::LoadFromFile(const std::string& fileName, TLoadOutcome* outcome) {
  // Outcome starts as loMissing, so the early return for an absent file already reports it.
  if (outcome) *outcome = TLoadOutcome::loMissing;
  if (!FileExists(fileName)) return {};
  return LoadFromBytes(ReadWholeFile(fileName), outcome);
}

std::string TMusicObject::LoadFromBytes(const std::vector<uint8_t>& bytes, TLoadOutcome* outcome) {
  // A file shorter than the header cannot hold a body: it counts as another kind.
  const std::string expected = std::string(FileSignature) + KindName();
  // The size test comes first so that FileHeaderText never reads past the bytes. A refused file
  // leaves the object untouched and returns its current Name.
  if (bytes.size() < FileHeaderSize || FileHeaderText(bytes.data(), FileHeaderSize) != expected) {
    if (outcome) *outcome = TLoadOutcome::loRefused;
    ShowErrorBox(WrongFormatText());
    return Name;
  }
  TByteReader reader(bytes);
  // The body starts right after the 32 header bytes.
  reader.Seek(FileHeaderSize);
  LoadFromStream(reader);
  // If LoadFromStream raises, outcome is never set to loLoaded.
  if (outcome) *outcome = TLoadOutcome::loLoaded;
  return Name;
}
