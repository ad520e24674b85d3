// Archive listings: every reader walks any file to its end or to a damaged header and
// stops there, reporting at most one entry for each byte of the file.
#include "filebrowser/ArchiveList.h"
#include "filebrowser/FileSearch.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/TestSupport.h"

namespace {

using TReader = void (*)(TFileSearch&, const std::string&, const std::string&, bool);

std::string CheckListing(const TBytes& input, const std::string& path, const std::function<void(TFileSearch&)>& list) {
  TFileList found;
  TFileSearch search(MakeSearchFilter("*", -1, "", -1), found, sfObjects, 0);
  list(search);
  if (static_cast<size_t>(found.Count()) > input.size()) return "more entries than the archive has bytes";
  for (const auto& info : found.Objects) {
    if (info->Root != InfoText(path)) return "an entry names another archive";
    if (info->FullName.size() > MaxInfoText) return "an entry's name is longer than a record keeps";
    if (info->Kind != fkFile && info->Kind != fkFolder) return "an entry is neither file nor folder";
  }
  return {};
}

std::string CheckArchive(const TBytes& input) {
  static const TTempDir folder;
  folder.Write("Input.zip", input);
  const std::string path = folder.File("Input.zip");
  // The ZIP reader by the file search, at the top, inside a folder and recursively.
  for (const char* inner : {"", "/Pop", "/a/b"})
    for (bool recursive : {false, true}) {
      std::string broken = CheckListing(input, path, [&](TFileSearch& s) { ScanArchive(s, path + inner, recursive); });
      if (!broken.empty()) return broken;
    }
  // The others read whatever file they are given; its extension only chooses the reader.
  for (TReader reader : {ListCab, ListZoo, ListArj, ListArc, ListRar, ListTar, ListAce, ListLzh}) {
    std::string broken = CheckListing(input, path, [&](TFileSearch& s) { reader(s, path, "", true); });
    if (!broken.empty()) return broken;
  }
  return {};
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "filebrowser_archives",
                        .Dictionary = "archive",
                        .MaxLength = 16384,
                        .Fixtures = {"archives/*.zip", "archives/*.cab", "archives/*.zoo", "archives/*.arj",
                                     "archives/*.arc", "archives/*.rar", "archives/*.tar", "archives/*.ace",
                                     "archives/*.lzh"},
                        .Check = CheckArchive})
