#include "filebrowser/ArchiveList.h"

#include <climits>
#include <initializer_list>

#include "common/ByteStream.h"
#include "common/Utils.h"
#include "filebrowser/FileSearch.h"
#include "platform/DirList.h"
#include "platform/FileReader.h"
#include "platform/Files.h"

namespace {

constexpr int32_t AttrArchiveEntry = 64;
// Longest name read up to its terminator; a longer run means a damaged header.
constexpr size_t MaxTerminatedName = 65535;

// The 16-bit field at at of bytes read from an archive.
uint16_t U16Of(const std::string& bytes, size_t at) {
  TByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  r.Seek(at);
  return r.ReadU16();
}

// The headers of one archive, read at given positions. A read that cannot be completed
// throws EReadError, which ends that archive's listing.
class THeaders {
public:
  explicit THeaders(TFileReader& file) : FFile(file) {}

  // Reads the n bytes at pos as the current header.
  void Load(uint64_t pos, size_t n) {
    FHead.resize(n);
    if (FFile.ReadAt(pos, FHead.data(), n) != n) throw EReadError();
  }
  uint64_t FileSize() const { return FFile.Size(); }
  uint8_t U8(size_t at) const { return Field(at).ReadU8(); }
  uint16_t U16(size_t at) const { return Field(at).ReadU16(); }
  uint32_t U32(size_t at) const { return Field(at).ReadU32(); }
  // The bytes at..at+n of the current header.
  std::string Bytes(size_t at, size_t n) const {
    TByteReader r = Field(at);
    r.Require(n);
    return std::string(reinterpret_cast<const char*>(r.Current()), n);
  }
  // A fixed field of the current header, up to its first zero byte.
  std::string FieldText(size_t at, size_t n) const {
    const std::string s = Bytes(at, n);
    return s.substr(0, s.find('\0'));
  }
  // The current header's text from at up to a zero byte, which must come within it.
  std::string TerminatedField(size_t at) const {
    if (at >= FHead.size()) throw EReadError();
    const std::string s = Bytes(at, FHead.size() - at);
    const size_t zero = s.find('\0');
    if (zero == std::string::npos) throw EReadError();
    return s.substr(0, zero);
  }
  // n bytes of the file at pos.
  std::string TextAt(uint64_t pos, size_t n) {
    std::string s(n, '\0');
    if (FFile.ReadAt(pos, s.data(), n) != n) throw EReadError();
    return s;
  }
  // The 16-bit field of the file at pos.
  uint16_t U16At(uint64_t pos) { return U16Of(TextAt(pos, 2), 0); }
  // The file's text at pos up to (not including) the first byte of stops.
  std::string TextUpTo(uint64_t pos, const TCharSet& stops) {
    std::string s;
    char chunk[256] = {};
    for (;;) {
      const size_t got = FFile.ReadAt(pos + s.size(), chunk, sizeof chunk);
      if (got == 0) throw EReadError();
      for (size_t i = 0; i < got; ++i) {
        if (stops.Contains(chunk[i])) return s + std::string(chunk, i);
      }
      s.append(chunk, got);
      if (s.size() > MaxTerminatedName) throw EReadError();
    }
  }
  // The first position at or after pos that holds a non-zero byte.
  uint64_t SkipZeros(uint64_t pos) {
    uint8_t chunk[4096] = {};
    for (;;) {
      const size_t got = FFile.ReadAt(pos, chunk, sizeof chunk);
      if (got == 0) throw EReadError();
      for (size_t i = 0; i < got; ++i) {
        if (chunk[i] != 0) return pos + i;
      }
      pos += got;
    }
  }

private:
  TByteReader Field(size_t at) const {
    TByteReader r(FHead);
    r.Seek(at);
    return r;
  }

  TFileReader& FFile;
  std::vector<uint8_t> FHead;
};

// pos + a + b: the position after a header; a sum past what a file can hold is damage.
uint64_t Beyond(uint64_t pos, uint64_t a, uint64_t b = 0) {
  constexpr uint64_t limit = static_cast<uint64_t>(INT64_MAX);
  if (a > limit || b > limit || pos > limit - a || pos + a > limit - b) throw EReadError();
  return pos + a + b;
}

// Opens the archive, walks it, and closes it; a damaged or cut header ends the walk.
template <class Walk>
void WalkArchive(const std::string& archivePath, Walk walk) {
  TFileReader file;
  if (!file.Open(archivePath)) return;
  THeaders headers(file);
  try {
    walk(headers);
  } catch (const EReadError&) {
  }
}

// The record of an entry of every format but ZIP: its full name is its path inside the archive.
void Report(TFileSearch& search, const std::string& archivePath, const std::string& rawName, bool folder, int64_t size,
            int64_t packedSize = -1, int32_t attr = -1) {
  const std::string name = BackslashToSlash(rawName);
  TFileInfo info;
  InitFileInfo(info);
  info.Kind = folder ? fkFolder : fkFile;
  info.Root = InfoText(archivePath);
  info.FullName = InfoText(name);
  info.Size = size;
  info.PackedSize = packedSize;
  info.Attr = attr != -1 ? attr : AttrArchiveEntry + (folder ? faDirectory : 0);
  search.AddFound(info, name);
}

struct TZipEntry {
  uint16_t Version = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t CRC = 0;
  uint64_t PackedSize = 0;
  uint64_t Size = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  std::string Name;
};

// The fields that local and central headers share, from the version needed on (at).
TZipEntry ZipFields(const THeaders& h, size_t at) {
  TZipEntry e;
  e.Version = h.U16(at);
  e.Flags = h.U16(at + 2);
  e.Method = h.U16(at + 4);
  e.CRC = h.U32(at + 10);
  e.PackedSize = h.U32(at + 14);
  e.Size = h.U32(at + 18);
  e.NameLength = h.U16(at + 22);
  e.ExtraLength = h.U16(at + 24);
  return e;
}

constexpr uint32_t ZipLocalSignature = 0x04034B50;
constexpr uint32_t ZipCentralSignature = 0x02014B50;
constexpr uint32_t ZipEndSignature = 0x06054B50;
constexpr uint32_t Zip64Mark = 0xFFFFFFFF;
constexpr uint16_t ZipDataDescriptor = 8;
constexpr uint16_t Zip64ExtraTag = 1;

// The fields of a header that hold the mark 0xFFFFFFFF take their values from the ZIP64
// extended-information field in the header's extra field (extraLength bytes at extraPos),
// 8 bytes each in the order given. False when a field is marked and the ZIP64 field is
// missing or holds no value for it. The extra field is read only when a field is marked.
bool ReadZip64Fields(THeaders& h, uint64_t extraPos, uint16_t extraLength, std::initializer_list<uint64_t*> fields) {
  bool marked = false;
  for (const uint64_t* field : fields) marked = marked || *field == Zip64Mark;
  if (!marked) return true;
  const std::string extra = h.TextAt(extraPos, extraLength);
  TByteReader r(reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
  for (;;) {
    if (r.Remaining() < 4) return false;
    const uint16_t tag = r.ReadU16();
    const uint16_t size = r.ReadU16();
    if (size > r.Remaining()) return false;
    if (tag == Zip64ExtraTag) {
      r = TByteReader(r.Current(), size);
      break;
    }
    r.Skip(size);
  }
  for (uint64_t* field : fields) {
    if (*field != Zip64Mark) continue;
    if (r.Remaining() < 8) return false;
    *field = r.ReadU64();
  }
  return true;
}

// A 64-bit size as the signed size of a record; larger ones saturate.
int64_t RecordSize(uint64_t size) {
  return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
}

std::string WithoutTrailingSlash(const std::string& s) {
  if (!s.empty() && s.back() == '/') return s.substr(0, s.size() - 1);
  return s;
}

void ReportZip(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive,
               const TZipEntry& e) {
  const std::string name = BackslashToSlash(e.Name);
  if (!recursive) {
    const std::string dir = WithoutTrailingSlash(PathDir(WithoutTrailingSlash(name), psNative));
    if (LowerCase(dir) != LowerCase(WithoutTrailingSlash(inner))) return;
  }
  TFileInfo info;
  InitFileInfo(info);
  info.Version = e.Version;
  info.EntryFlags = e.Flags;
  info.Method = e.Method;
  info.CRC = e.CRC;
  info.PackedSize = RecordSize(e.PackedSize);
  info.Size = RecordSize(e.Size);
  std::string fullName = JoinPath(archivePath, name, psNative);
  info.Kind = fkFile;
  info.Attr = AttrArchiveEntry;
  if (!name.empty() && name.back() == '/') {
    fullName = WithoutTrailingSlash(fullName);
    info.Attr = AttrArchiveEntry + faDirectory;
    info.Kind = fkFolder;
  }
  info.FullName = InfoText(fullName);
  info.Root = InfoText(archivePath);
  search.AddFound(info, fullName);
}

// Position of the central directory and its entry count, from the end record; false when
// there is none or it needs the 64-bit records.
bool FindZipCentral(THeaders& h, uint64_t& offset, uint32_t& entries) {
  const uint64_t size = h.FileSize();
  if (size < 22) return false;
  const uint64_t span = size < 22 + 65535 ? size : 22 + 65535;
  const uint64_t start = size - span;
  const std::string tail = h.TextAt(start, static_cast<size_t>(span));
  for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
    TByteReader r(reinterpret_cast<const uint8_t*>(tail.data()) + i, tail.size() - i);
    if (r.ReadU32() != ZipEndSignature) continue;
    r.Seek(10);
    const uint16_t total = r.ReadU16();
    r.Seek(16);
    const uint32_t at = r.ReadU32();
    if (total == 0xFFFF || at == Zip64Mark) return false;
    offset = at;
    entries = total;
    return true;
  }
  return false;
}

// Entries written with data descriptors keep their sizes only in the central directory:
// the listing goes on from there, from the entry of the local header at localPos.
void ListZipCentral(TFileSearch& search, THeaders& h, const std::string& archivePath, const std::string& inner,
                    bool recursive, uint64_t localPos) {
  uint64_t pos = 0;
  uint32_t count = 0;
  if (!FindZipCentral(h, pos, count)) return;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    h.Load(pos, 46);
    if (h.U32(0) != ZipCentralSignature) return;
    TZipEntry e = ZipFields(h, 6);
    const uint16_t commentLength = h.U16(32);
    uint64_t localOffset = h.U32(42);
    e.Name = h.TextAt(pos + 46, e.NameLength);
    if (!ReadZip64Fields(h, pos + 46 + e.NameLength, e.ExtraLength, {&e.Size, &e.PackedSize, &localOffset})) return;
    found = found || localOffset == localPos;
    if (found) ReportZip(search, archivePath, inner, recursive, e);
    pos = Beyond(pos, 46u + e.NameLength, static_cast<uint64_t>(e.ExtraLength) + commentLength);
  }
}

}  // namespace

std::string BackslashToSlash(const std::string& name) { return ReplaceChars(name, TCharSet{'\\'}, "/"); }

int32_t ArchiveKind(const std::string& path) {
  return WordIndex(PathExt(path, psNative), ".zip,.cab,.zoo,.arj,.arc,.rar,.tar,.ace,.lzh", TCharSet{','}, false);
}

void ScanArchive(TFileSearch& search, const std::string& path, bool recursive) {
  std::string archive = path;
  std::string inner;
  while (!archive.empty() && !FileExists(archive)) {
    const std::string dir = PathDir(archive, psNative);
    if (dir.size() >= archive.size()) break;
    const std::string name = PathName(archive, psNative);
    inner = inner.empty() ? name : JoinPath(name, inner, psNative);
    archive = dir;
  }
  if (!FileExists(archive)) return;
  using TReader = void (*)(TFileSearch&, const std::string&, const std::string&, bool);
  static const TReader readers[] = {ListZip, ListCab, ListZoo, ListArj, ListArc, ListRar, ListTar, ListAce, ListLzh};
  const int32_t kind = ArchiveKind(archive);
  if (kind >= 1 && kind <= 9) readers[kind - 1](search, archive, inner, recursive);
}

void ListZip(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive) {
  WalkArchive(archivePath, [&](THeaders& h) {
    uint64_t pos = 0;
    for (;;) {
      h.Load(pos, 30);
      if (h.U32(0) != ZipLocalSignature) return;
      TZipEntry e = ZipFields(h, 4);
      if (e.Flags & ZipDataDescriptor) return ListZipCentral(search, h, archivePath, inner, recursive, pos);
      e.Name = h.TextAt(pos + 30, e.NameLength);
      if (!ReadZip64Fields(h, pos + 30 + e.NameLength, e.ExtraLength, {&e.Size, &e.PackedSize})) return;
      ReportZip(search, archivePath, inner, recursive, e);
      pos = Beyond(pos, 30u + e.NameLength + e.ExtraLength, e.PackedSize);
    }
  });
}

void ListCab(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  WalkArchive(archivePath, [&](THeaders& h) {
    h.Load(0, 30);
    if (h.Bytes(0, 4) != "MSCF") return;
    uint64_t pos = h.U32(16);
    const uint16_t count = h.U16(28);
    for (uint16_t i = 0; i < count; ++i) {
      h.Load(pos, 16);
      const int32_t size = static_cast<int32_t>(h.U32(0));
      const std::string name = h.TextUpTo(pos + 16, TCharSet{'\0'});
      Report(search, archivePath, name, false, size);
      pos = Beyond(pos, 16u + name.size() + 1u);
    }
  });
}

void ListZoo(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  constexpr uint32_t tag = 0xFDC4A7DC;
  constexpr size_t fixedPart = 38;
  WalkArchive(archivePath, [&](THeaders& h) {
    h.Load(0, 28);
    if (h.U32(20) != tag) return;
    uint64_t pos = h.U32(24);
    for (;;) {
      h.Load(pos, fixedPart);
      if (h.U32(0) != tag) return;
      const uint32_t next = h.U32(6);
      const uint32_t size = h.U32(20);
      const std::string name = h.TextUpTo(pos + fixedPart, TCharSet{'\0', '\x1F'});
      if (!name.empty()) Report(search, archivePath, name, false, size);
      // The chain must lead forward, past this entry's fixed part.
      if (next < Beyond(pos, fixedPart)) return;
      pos = next;
    }
  });
}

namespace {

// The position after the ARJ header at pos whose basic part has the given size: the basic
// part and its check, then the extended headers (each a size, its data and a check), ended
// by a size of 0.
uint64_t AfterArjHeader(THeaders& h, uint64_t pos, uint16_t size) {
  uint64_t at = Beyond(pos, 4u + size, 4);
  for (;;) {
    const uint16_t extended = h.U16At(at);
    at = Beyond(at, 2);
    if (extended == 0) return at;
    at = Beyond(at, extended, 4);
  }
}

}  // namespace

void ListArj(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  constexpr uint16_t headerId = 0xEA60;
  constexpr uint8_t directoryType = 3;
  WalkArchive(archivePath, [&](THeaders& h) {
    h.Load(0, 4);
    if (h.U16(0) != headerId) return;
    uint64_t pos = AfterArjHeader(h, 0, h.U16(2));
    for (;;) {
      h.Load(pos, 4);
      if (h.U16(0) != headerId) return;
      const uint16_t size = h.U16(2);
      if (size == 0) return;
      h.Load(pos, 4u + size);
      // The name follows the first header, whose length the header gives.
      const std::string name = h.TerminatedField(4u + h.U8(4));
      const bool folder = h.U8(10) == directoryType;
      const uint32_t packed = h.U32(16);
      Report(search, archivePath, name, folder, h.U32(20), packed);
      pos = Beyond(AfterArjHeader(h, pos, size), packed);
    }
  });
}

void ListArc(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  WalkArchive(archivePath, [&](THeaders& h) {
    h.Load(0, 3);
    if (h.U8(0) != 0x1A || h.Bytes(1, 2) == "HP" || h.Bytes(1, 2) == "ST") return;
    uint64_t pos = 0;
    for (;;) {
      h.Load(pos, 2);
      if (h.U8(0) != 0x1A || h.U8(1) == 0) return;
      h.Load(pos, 29);
      const uint32_t packed = h.U32(15);
      Report(search, archivePath, h.FieldText(2, 13), false, h.U32(25));
      pos = Beyond(pos, 29, packed);
    }
  });
}

void ListRar(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  constexpr uint8_t fileBlock = 0x74, oldSubBlock = 0x77, endBlock = 0x7B;
  constexpr uint16_t longBlock = 0x8000, largeSizes = 0x100, dictionaryBits = 0xE0;
  WalkArchive(archivePath, [&](THeaders& h) {
    if (h.TextAt(0, 7) != std::string("Rar!\x1A\x07\x00", 7)) return;
    uint64_t pos = 7;
    for (;;) {
      h.Load(pos, 7);
      const uint8_t type = h.U8(2);
      const uint16_t flags = h.U16(3);
      const uint16_t size = h.U16(5);
      if (size < 7 || type == endBlock) return;
      if (type == fileBlock) {
        h.Load(pos, 32);
        uint64_t packed = h.U32(7);
        uint64_t unpacked = h.U32(11);
        const uint16_t nameSize = h.U16(26);
        size_t nameAt = 32;
        if (flags & largeSizes) {
          h.Load(pos, 40);
          packed += static_cast<uint64_t>(h.U32(32)) << 32;
          unpacked += static_cast<uint64_t>(h.U32(36)) << 32;
          nameAt = 40;
        }
        if (nameAt + nameSize > size || unpacked > static_cast<uint64_t>(INT64_MAX)) return;
        // A Unicode name follows the 8-bit one after a zero byte.
        std::string name = h.TextAt(pos + nameAt, nameSize);
        name = name.substr(0, name.find('\0'));
        if (!name.empty()) {
          const bool folder = (flags & dictionaryBits) == dictionaryBits;
          Report(search, archivePath, name, folder, static_cast<int64_t>(unpacked));
        }
        pos = Beyond(pos, size, packed);
      } else if (type == oldSubBlock || (flags & longBlock)) {
        h.Load(pos, 11);
        pos = Beyond(pos, size, h.U32(7));
      } else {
        pos = Beyond(pos, size);
      }
    }
  });
}

namespace {

// A 12-byte size field of a tar header at at: octal digits (blanks around them allowed),
// or the base-256 form that large sizes use. False for anything else.
bool TarSize(const THeaders& h, size_t at, int64_t& size) {
  const uint8_t lead = h.U8(at);
  if (lead & 0x80) {
    if (lead & 0x40) return false;  // negative
    uint64_t v = lead & 0x3F;
    for (size_t i = at + 1; i < at + 12; ++i) {
      if (v > static_cast<uint64_t>(INT64_MAX) / 256) return false;
      v = v * 256 + h.U8(i);
    }
    size = static_cast<int64_t>(v);
    return true;
  }
  const std::string digits = Trim(h.FieldText(at, 11));
  if (digits.empty()) return false;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '7') return false;
    v = v * 8 + (c - '0');
  }
  size = v;
  return true;
}

}  // namespace

void ListTar(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  // A GNU long-name entry holds the name of the entry after it; a long link target is skipped.
  // An entry whose long name is longer than maxLongName is left out, with its long name.
  constexpr char longName = 'L', longLink = 'K', directory = '5';
  constexpr int64_t maxLongName = 65536;
  // A sparse file stores only its data; its map goes on in the blocks after the header while
  // the header's (then each block's) is-extended byte is set.
  constexpr char sparse = 'S';
  constexpr size_t sparseExtended = 482, sparseRealSize = 483, blockExtended = 504;
  WalkArchive(archivePath, [&](THeaders& h) {
    uint64_t pos = 0;
    std::string pendingName;
    bool pending = false, tooLong = false;
    for (;;) {
      h.Load(pos, 512);
      if (h.Bytes(257, 8) != std::string("ustar  \0", 8)) return;
      int64_t size = 0;
      if (!TarSize(h, 124, size)) return;
      const char type = static_cast<char>(h.U8(156));
      std::string name = h.FieldText(0, 100);
      int64_t fileSize = size;
      uint64_t dataPos = Beyond(pos, 512);
      if (type == sparse) {
        if (!TarSize(h, sparseRealSize, fileSize)) return;
        bool extended = h.U8(sparseExtended) != 0;
        while (extended) {
          h.Load(dataPos, 512);
          extended = h.U8(blockExtended) != 0;
          dataPos = Beyond(dataPos, 512);
        }
      }
      if (type == longName) {
        tooLong = size > maxLongName;
        pendingName = tooLong ? std::string() : h.TextAt(pos + 512, static_cast<size_t>(size));
        pendingName = pendingName.substr(0, pendingName.find('\0'));
        pending = true;
      } else if (type != longLink) {
        if (pending) name = pendingName;
        if (!tooLong) Report(search, archivePath, name, type == directory, fileSize);
        pending = tooLong = false;
      }
      pos = h.SkipZeros(Beyond(dataPos, static_cast<uint64_t>(size)));
    }
  });
}

void ListAce(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  WalkArchive(archivePath, [&](THeaders& h) {
    h.Load(0, 14);
    if (h.Bytes(7, 7) != "**ACE**") return;
    uint64_t pos = Beyond(h.U16(2), 4);
    for (;;) {
      h.Load(pos, 35);
      const uint16_t size = h.U16(2);
      const uint32_t packed = h.U32(7);
      const int32_t attr = h.U32(19) & 0xFFFF;
      const int16_t nameLength = static_cast<int16_t>(h.U16(33));
      if (nameLength < 0) return;
      const std::string name = h.TextAt(pos + 35, static_cast<size_t>(nameLength));
      Report(search, archivePath, name, (attr & faDirectory) != 0, h.U32(11), -1, attr + AttrArchiveEntry);
      pos = Beyond(pos, 4u + size, packed);
    }
  });
}

namespace {

// The name of the level-1 LHA header at pos: its name field, or the file-name extended
// header, after the folder-name one (whose folders end with FF). The extended headers
// follow the base header, the first one's size in the base header's last two bytes, each
// ending with the size of the next; the packed size counts them too. False when a header
// runs past them.
bool LzhLevel1Name(THeaders& h, uint64_t pos, uint8_t headerSize, uint32_t packed, std::string& name) {
  constexpr uint8_t fileNameHeader = 1, folderNameHeader = 2;
  std::string folder;
  uint64_t at = Beyond(pos, headerSize + 2u);
  uint64_t total = 0;
  for (uint16_t size = h.U16At(pos + headerSize); size != 0;) {
    total += size;
    if (size < 3 || total > packed) return false;
    const std::string header = h.TextAt(at, size);
    const std::string data = header.substr(1, size - 3u);
    if (header[0] == fileNameHeader) name = data;
    if (header[0] == folderNameHeader) folder = ReplaceChars(data, TCharSet{'\xFF'}, "/");
    at = Beyond(at, size);
    size = U16Of(header, size - 2u);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  name = folder + name;
  return true;
}

}  // namespace

void ListLzh(TFileSearch& search, const std::string& archivePath, const std::string&, bool) {
  // Name field at 22, then its check, the system byte and (level 1) the first extended size.
  constexpr size_t nameAt = 22, level1Fixed = 25;
  WalkArchive(archivePath, [&](THeaders& h) {
    uint64_t pos = 0;
    for (;;) {
      h.Load(pos, nameAt);
      const uint8_t headerSize = h.U8(0);
      if (headerSize == 0) return;  // the end mark
      const std::string method = h.Bytes(2, 3);
      if (method != "-lz" && method != "-lh") return;
      // Headers of level 2 and above are laid out otherwise.
      const uint8_t level = h.U8(20);
      if (level > 1) return;
      const uint8_t nameLength = h.U8(21);
      // A level-1 folder keeps its name in an extended header, with no name of its own.
      if (level == 0 && nameLength == 0) return;
      if (level == 1 && headerSize < level1Fixed + nameLength) return;
      const bool folder = h.Bytes(2, 5) == "-lhd-";
      const uint32_t packed = h.U32(7);
      const uint32_t size = h.U32(11);
      std::string name = h.TextAt(pos + nameAt, nameLength);
      if (level == 1 && !LzhLevel1Name(h, pos, headerSize, packed, name)) return;
      if (!name.empty()) Report(search, archivePath, name, folder, size);
      pos = Beyond(pos, headerSize + 2u, packed);
    }
  });
}
