#include <gtest/gtest.h>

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
      // 64-bit size marks end the listing.
      {"zip64.zip", sfRecursive, {}},
      {"songs.tar", 0,
       {"readme.txt 64 14", "Pop/ 80 0", "Pop/New.txt 64 1000", "Pop/Old.TXT 64 4", "Rock/ 80 0", "Rock/deep/ 80 0",
        "Rock/deep/song.mid 64 4", "Long/ 80 0", "Long/" + std::string(110, 'n') + ".txt 64 5"}},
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
// as its letter and colon); a name that fills its whole field has no zero byte after it.
TEST(ArchiveList, TarNames) {
  TTempDir dir;
  TByteWriter w;
  auto header = [&](const std::string& name, char type) {
    std::string block(512, '\0');
    block.replace(0, name.size(), name);
    block.replace(124, 11, "00000000000");
    block[156] = type;
    block.replace(257, 8, std::string("ustar  \0", 8));
    w.WriteBytes(block.data(), block.size());
  };
  header("a/b", '0');
  header("cd", '0');
  header(std::string(100, 'x'), '0');
  w.WriteZeros(1024);
  dir.Write("names.tar", w.Data());
  TFileList list;
  FindFiles(dir.File("names.tar"), Everything, list, sfArchives, 0);
  EXPECT_EQ(list.Strings, (TLines{"b", "cd", std::string(100, 'x')}));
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

TEST(ArchiveList, EveryPrefixOfAnArchiveListsWithoutError) {
  TTempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("archives"))) {
    const std::string name = entry.path().filename().string();
    if (ArchiveKind(name) == 0) continue;
    const TLines full = Entries(entry.path().string(), sfRecursive);
    const bool refused = name == "posix.tar" || name == "level2.lzh" || name == "zip64.zip";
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
