#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "common/ByteStream.h"
#include "filebrowser/ArchiveList.h"
#include "filebrowser/FileSearch.h"
#include "tests/support/TestSupport.h"

namespace {

const TSearchFilter Everything = MakeSearchFilter("*", -1, "", -1);

std::string Archive(const std::string& name) { return FixturePath("archives/" + name); }

// Each entry as "<full name> <Attr> <Size>", the archive's own path shown as "@".
std::vector<std::string> Entries(const std::string& paths, uint32_t flags = 0) {
  TFileList list;
  FindFiles(paths, Everything, list, flags | sfObjects | sfArchives, 0);
  std::vector<std::string> out;
  for (const auto& info : list.Objects) {
    std::string name = info->FullName;
    if (name.starts_with(info->Root)) name = "@" + name.substr(info->Root.size());
    out.push_back(name + " " + std::to_string(info->Attr) + " " + std::to_string(info->Size));
  }
  return out;
}

using TLines = std::vector<std::string>;

TEST(ArchiveList, EntriesOfEveryFormat) {
  struct TCase {
    std::string Path;
    uint32_t Flags;
    TLines Entries;
  };
  const TLines zipAll = {"@/readme.txt 64 14", "@/Pop 80 0",          "@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4",
                         "@/Rock 80 0",        "@/Rock/deep 80 0",    "@/Rock/deep/song.mid 64 4"};
  TLines withPiped = zipAll;
  withPiped.insert(withPiped.begin(), "@/- 64 6");
  const TLines zipFiles = {"@/readme.txt 64 14", "@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4",
                           "@/Rock/deep/song.mid 64 4"};
  TLines zipBig = zipFiles;
  zipBig.insert(zipBig.end() - 1, "@/Rock/deep/big.bin 64 4294967301");
  const TLines tree = {"readme.txt 64 14", "Pop/New.txt 64 1000", "Pop/Old.TXT 64 4", "Rock/deep/song.mid 64 4"};
  const TLines lzhFolders = {"readme.txt 64 14", "Pop/ 80 0",        "Pop/New.txt 64 1000",    "Pop/Old.TXT 64 4",
                             "Rock/ 80 0",       "Rock/deep/ 80 0", "Rock/deep/song.mid 64 4"};
  const TLines arjTree = {"readme.txt 64 14", "Pop/New.txt 64 1000", "Pop/Old.TXT 64 4", "Rock/deep 80 0"};
  const std::vector<TCase> cases = {
      // Without recursion a ZIP lists one folder of its own, the top level by default.
      {"songs.zip", 0, {"@/readme.txt 64 14", "@/Pop 80 0", "@/Rock 80 0"}},
      {"songs.zip/Pop", 0, {"@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4"}},
      {"songs.zip/pop/", 0, {"@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4"}},
      {"songs.zip/Rock/deep", 0, {"@/Rock/deep/song.mid 64 4"}},
      {"songs.zip/Jazz", 0, {}},
      {"songs.zip", sfRecursive, zipAll},
      // Written with data descriptors: the sizes come from the central directory.
      {"stream.zip", sfRecursive, zipAll},
      {"stream.zip/Pop", 0, {"@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4"}},
      // ZIP64 local headers: the sizes come from their ZIP64 fields, and the walk goes on.
      {"zip64.zip", sfRecursive, {"@/readme.txt 64 14"}},
      {"zip64pipe.zip", sfRecursive, withPiped},
      {"zip64local.zip", sfRecursive, zipFiles},
      {"zip64local.zip/Pop", 0, {"@/Pop/New.txt 64 1000", "@/Pop/Old.TXT 64 4"}},
      // Data descriptors throughout; a central record of ZIP64 form claims 4 GiB + 5 bytes.
      {"zip64stream.zip", sfRecursive, zipBig},
      {"songs.tar", 0,
       {"readme.txt 64 14", "Pop/ 80 0", "Pop/New.txt 64 1000", "Pop/Old.TXT 64 4", "Rock/ 80 0", "Rock/deep/ 80 0",
        "Rock/deep/song.mid 64 4", "Long/ 80 0", "Long/" + std::string(110, 'n') + ".txt 64 5"}},
      // A long name of 70000 characters: its entry is left out, the walk goes on.
      {"longname.tar", 0,
       {"readme.txt 64 14", "Pop/New.txt 64 1000", "Long/" + std::string(200, 'n') + ".txt 64 5", "Pop/Old.TXT 64 4"}},
      // A sparse file's map goes on in a block before its data; its real size is reported.
      {"sparse.tar", 0, {"sparse.bin 64 393216", "readme.txt 64 14", "Pop/New.txt 64 1000"}},
      // Only the GNU header form is read.
      {"posix.tar", 0, {}},
      // The name follows ARJ's first header (46 bytes here); file type 3 is a folder.
      {"songs.arj", 0, arjTree},
      // Owner data in extended headers after each basic header.
      {"owner.arj", 0, arjTree},
      {"songs.arc", 0, {"New.txt 64 1000", "Old.TXT 64 4", "readme.txt 64 14"}},
      {"songs.cab", 0, tree},
      {"songs0.lzh", 0, tree},
      // Level 1 keeps the folder in an extended header; a folder's own entry has no other name.
      {"songs1.lzh", 0, tree},
      // Method -lhd- marks a folder at either level.
      {"folders0.lzh", 0, lzhFolders},
      {"folders1.lzh", 0, lzhFolders},
      {"level2.lzh", 0, {}},
      // Comment and sub-blocks skipped with their data; dictionary bits 100 mark a file, 111 a
      // folder; the Unicode part of a name dropped; 64-bit sizes.
      {"songs.rar", 0,
       {"readme.txt 64 14", "Pop 80 0", "Pop/New.txt 64 1000", "Pop/Old.TXT 64 4", "Rock/deep/big.bin 64 4294967301",
        "Rock/deep/song.mid 64 4"}},
      {"songs.ace", 0,
       {"readme.txt 96 14", "Pop 80 0", "Pop/New.txt 96 1000", "Pop/Old.TXT 97 4", "Rock/deep/song.mid 96 4"}},
      {"songs.zoo", 0, {"readme.txt 64 14", "new.txt 64 1000", "old.txt 64 4", "song.mid 64 4"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Entries(Archive(c.Path), c.Flags), c.Entries) << c.Path;
}

TEST(ArchiveList, RecordsOfZipAndOtherEntries) {
  TFileList list;
  FindFiles(Archive("songs.zip"), Everything, list, sfObjects | sfArchives, 0);
  ASSERT_EQ(list.Strings, (TLines{"readme.txt", "Pop", "Rock"}));
  const TFileInfo& readme = *list.Objects[0];
  EXPECT_EQ(readme.Kind, fkFile);
  EXPECT_EQ(readme.Root, Archive("songs.zip"));
  EXPECT_EQ(readme.CRC, 0x06F18375u);
  EXPECT_EQ(readme.Method, 0);
  EXPECT_EQ(readme.Version, 10);
  EXPECT_EQ(readme.PackedSize, 14);
  EXPECT_EQ(readme.Created, -1.0);
  EXPECT_EQ(readme.Modified, -1.0);
  EXPECT_EQ(list.Objects[1]->Kind, fkFolder);

  // Both sizes of a ZIP64 local header from its ZIP64 field.
  FindFiles(Archive("zip64local.zip/Pop"), Everything, list, sfObjects | sfArchives | sfClear, 0);
  ASSERT_EQ(list.Strings, (TLines{"New.txt", "Old.TXT"}));
  EXPECT_EQ(list.Objects[0]->Size, 1000);
  EXPECT_EQ(list.Objects[0]->PackedSize, 11);
  EXPECT_EQ(list.Objects[0]->Version, 45);

  FindFiles(Archive("songs.arj"), Everything, list, sfObjects | sfArchives | sfClear | sfFullName, 0);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Strings[1], "Pop/New.txt");
  EXPECT_EQ(list.Objects[1]->PackedSize, 13);
  EXPECT_EQ(list.Objects[1]->Root, Archive("songs.arj"));
  EXPECT_EQ(list.Objects[3]->Kind, fkFolder);
  EXPECT_EQ(list.Objects[3]->DiskSize, -1);
}

TEST(ArchiveList, KindsByExtension) {
  EXPECT_EQ(ArchiveKind("/a/b.zip"), 1);
  EXPECT_EQ(ArchiveKind("/a/b.CAB"), 2);
  EXPECT_EQ(ArchiveKind("b.Lzh"), 9);
  EXPECT_EQ(ArchiveKind("/a.zip/b"), 0);
  EXPECT_EQ(ArchiveKind("/a/b.tar.gz"), 0);
  EXPECT_EQ(BackslashToSlash("a\\b/c"), "a/b/c");
}

TEST(ArchiveList, FolderScanListsArchivesAfterTheirLines) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::copy_file(Archive("songs.arc"), dir.File("sub/songs.arc"));
  std::filesystem::copy_file(Archive("songs.cab"), dir.File("z.cab"));
  TFileList list;
  FindFiles(dir.Path(), MakeSearchFilter("*.arc;*.cab;r*;N*", -1, "", -1), list, sfArchives | sfRecursive, 0);
  EXPECT_EQ(list.Strings, (TLines{"songs.arc", "New.txt", "readme.txt", "z.cab", "readme.txt", "New.txt"}));
  // Without recursion the archives are only marked.
  FindFiles(dir.Path() + "/sub", Everything, list, sfArchives | sfObjects | sfClear, 0);
  EXPECT_EQ(list.Strings, (TLines{"songs.arc"}));
  EXPECT_EQ(list.Objects[0]->Kind, fkArchive);
}

// A name of at most three characters is an entry's name like any other (only a drive shows
// as its letter and colon); a name that fills its whole field has no zero byte after it. A
// long name of 65535 characters and its zero byte is read; one character more leaves out
// its entry.
TEST(ArchiveList, TarNames) {
  TTempDir dir;
  TByteWriter w;
  auto entry = [&](const std::string& name, char type, const std::string& data = {}) {
    std::string block(512, '\0');
    block.replace(0, name.size(), name);
    char size[12] = {};
    std::snprintf(size, sizeof size, "%011zo", data.size());
    block.replace(124, 11, size);
    block[156] = type;
    block.replace(257, 8, std::string("ustar  \0", 8));
    w.WriteBytes(block.data(), block.size());
    w.WriteBytes(data.data(), data.size());
    w.WriteZeros((512 - data.size() % 512) % 512);
  };
  const std::string longest(65535, 'y');
  entry("a/b", '0');
  entry("cd", '0');
  entry(std::string(100, 'x'), '0');
  entry("././@LongLink", 'L', longest + '\0');
  entry("y", '0');
  entry("././@LongLink", 'L', longest + "z" + '\0');
  entry("z", '0');
  entry("e", '0');
  w.WriteZeros(1024);
  dir.Write("names.tar", w.Data());
  TFileList list;
  FindFiles(dir.File("names.tar"), Everything, list, sfArchives, 0);
  EXPECT_EQ(list.Strings, (TLines{"b", "cd", std::string(100, 'x'), longest, "e"}));
}

// Bytes of a fixture with some of them replaced.
std::vector<uint8_t> Patched(const std::string& fixture, size_t at, const std::vector<uint8_t>& bytes) {
  std::ifstream in(Archive(fixture), std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i < bytes.size(); ++i) data.at(at + i) = bytes[i];
  return data;
}

TEST(ArchiveList, DamagedHeadersEndOnlyTheirOwnListing) {
  TTempDir dir;
  // A ZOO chain that leads back to its first entry.
  dir.Write("loop.zoo", Patched("songs.zoo", 34 + 6, {34, 0, 0, 0}));
  // A RAR block whose header size is 0 would be read again and again.
  dir.Write("zero.rar", Patched("songs.rar", 7 + 5, {0, 0}));
  // An ACE name length of -1.
  dir.Write("bad.ace", Patched("songs.ace", 31 + 33, {0xFF, 0xFF}));
  // A tar size that is not octal, and one of 8 GiB - 1 that needs more than 32 bits.
  std::vector<uint8_t> tar = Patched("songs.tar", 512 + 124, {'1', '2', '3', '8'});
  dir.Write("bad.tar", tar);
  dir.Write("big.tar", Patched("songs.tar", 124, {'7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7'}));
  // ARC files whose second and third bytes read "HP" or "ST" are another format.
  dir.Write("hp.arc", Patched("songs.arc", 1, {'H', 'P'}));
  dir.Write("st.arc", Patched("songs.arc", 1, {'S', 'T'}));
  // Signatures that do not match.
  dir.Write("x.zip", std::string("PK\x05\x06 not a local header"));
  dir.Write("x.cab", std::string("MSCX"));
  dir.Write("x.rar", std::string("Rar!\x1a\x07\x01\x00", 8));
  dir.Write("empty.lzh", std::string());
  const std::string names[] = {"loop.zoo", "zero.rar", "bad.ace", "bad.tar", "big.tar", "hp.arc",
                               "st.arc",   "x.zip",    "x.cab",   "x.rar",   "empty.lzh"};
  std::string paths;
  for (const std::string& name : names) paths += dir.File(name) + ";";
  paths += Archive("songs.arc");
  EXPECT_EQ(Entries(paths), (TLines{"readme.txt 64 14", "readme.txt 64 14", "readme.txt 64 8589934591",
                                    "New.txt 64 1000", "Old.TXT 64 4", "readme.txt 64 14"}));
}

// The ZIP64 field of Pop/New.txt in zip64local.zip: the extra field at 0x61, its tag and
// size, then the sizes at 0x65 (1000) and 0x6D (11).
TEST(ArchiveList, Zip64Fields) {
  struct TCase {
    size_t At;
    std::vector<uint8_t> Bytes;
    TLines Entries;
  };
  const std::vector<uint8_t> all(8, 0xFF);
  const TLines first = {"@/readme.txt 64 14"};
  const TLines rest = {"@/Pop/Old.TXT 64 4", "@/Rock/deep/song.mid 64 4"};
  const std::vector<TCase> cases = {
      // A size past what a record holds saturates.
      {0x65, all, {"@/readme.txt 64 14", "@/Pop/New.txt 64 9223372036854775807", rest[0], rest[1]}},
      {0x65, {0, 0, 0, 0, 2}, {"@/readme.txt 64 14", "@/Pop/New.txt 64 8589934592", rest[0], rest[1]}},
      // A packed size that leads past the file ends the walk after the entry.
      {0x6D, all, {"@/readme.txt 64 14", "@/Pop/New.txt 64 1000"}},
      // No ZIP64 field, or one too short for both marked sizes, ends the walk before it.
      {0x61, {2, 0}, first},
      {0x63, {8, 0}, first},
      // A field size past the extra field.
      {0x63, {17, 0}, first},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    dir.Write("x.zip", Patched("zip64local.zip", c.At, c.Bytes));
    EXPECT_EQ(Entries(dir.File("x.zip"), sfRecursive), c.Entries) << c.At;
  }
}

// Fixtures whose headers, each byte in turn set to 0 and to FF, still list without error.
TEST(ArchiveList, DamagedHeadersOfZip64AndLongNames) {
  TTempDir dir;
  for (const std::string name : {"zip64pipe.zip", "zip64local.zip", "zip64stream.zip", "longname.tar"}) {
    std::ifstream in(Archive(name), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool tar = ArchiveKind(name) == 7;
    const std::string copy = dir.File(name);
    dir.Write(name, data);
    std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
    auto put = [&](size_t at, char value) {
      file.seekp(static_cast<std::streamoff>(at));
      file.put(value);
      file.flush();
    };
    for (size_t at = 0; at < data.size(); ++at) {
      // Only the header blocks of a tar.
      if (tar && data.compare(at / 512 * 512 + 257, 5, "ustar") != 0) continue;
      for (char value : {'\x00', '\xFF'}) {
        put(at, value);
        ASSERT_LE(Entries(copy, sfRecursive).size(), 10u) << name << " at " << at;
      }
      put(at, data[at]);
    }
  }
}

TEST(ArchiveList, EveryPrefixOfAnArchiveListsWithoutError) {
  TTempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("archives"))) {
    const std::string name = entry.path().filename().string();
    if (ArchiveKind(name) == 0) continue;
    const TLines full = Entries(entry.path().string(), sfRecursive);
    const bool refused = name == "posix.tar" || name == "level2.lzh";
    ASSERT_EQ(full.empty(), refused) << name;
    const std::string copy = dir.File(name);
    std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
    for (auto size = std::filesystem::file_size(copy); size-- > 0;) {
      std::filesystem::resize_file(copy, size);
      const TLines part = Entries(copy, sfRecursive);
      // The entries found before the cut stay; nothing is made up.
      ASSERT_LE(part.size(), full.size()) << name << " cut at " << size;
      ASSERT_TRUE(std::equal(part.begin(), part.end(), full.begin())) << name << " cut at " << size;
    }
  }
}

TEST(ArchiveList, ArchivesThatCannotBeRead) {
  TTempDir dir;
  // A FIFO named like an archive is never opened for reading (that would block).
  ASSERT_EQ(::mkfifo(dir.File("pipe.zip").c_str(), 0600), 0);
  EXPECT_EQ(Entries(dir.File("pipe.zip")), TLines{});
  EXPECT_EQ(Entries(dir.File("pipe.zip/inner")), TLines{});
  EXPECT_EQ(Entries(dir.Path(), sfRecursive), (TLines{"@/pipe.zip 36 0"}));
  // A folder named like an archive is a folder.
  std::filesystem::create_directory(dir.File("folder.tar"));
  EXPECT_EQ(Entries(dir.File("folder.tar/x")), TLines{});
}

}  // namespace
