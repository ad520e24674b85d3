// Collection bodies (the instruments and the music systems of a music file), read as
// files of their own kinds; a body of one kind is refused by the other.
#include "fuzz/DocumentCheck.h"

namespace {

// Merging reads the same body and appends its items but the first; a body that cannot
// be read adds nothing.
template <class T>
std::string CheckMerge(const TBytes& input, T& held) {
  if (!HeaderNamesKind(input, held.KindName())) return {};
  const TBytes before = held.SaveToBytes();
  const int32_t count = held.Count();
  TByteReader reader(input);
  reader.Seek(FileHeaderSize);
  try {
    held.MergeFromStream(reader);
  } catch (const EReadError&) {
    if (held.SaveToBytes() != before) return "a damaged body changed the collection it was merged into";
    return {};
  }
  if (held.Count() < count) return "merging removed items";
  return {};
}

// A loaded collection holds at least one item, and the first instrument of two or more
// has a sample on key 0.
std::string CheckItems(TMusicCollection& collection) {
  if (collection.Count() < 1) return "a loaded collection holds no item";
  auto* instruments = dynamic_cast<TInstruments*>(&collection);
  if (!instruments) return {};
  if (instruments->Count() >= 2 && !instruments->GetInstrument(0)->Keys[0].Clip.Data)
    return "the first of two or more instruments has no sample on key 0";
  for (int32_t i = 0; i < instruments->Count(); ++i) {
    std::string broken = CheckInstrumentKeys(*instruments->GetInstrument(i));
    if (!broken.empty()) return broken;
  }
  return {};
}

template <class T>
std::string CheckCollectionFile(const TBytes& input, void (*fill)(T&)) {
  TMusic music;
  T held(&music);
  fill(held);
  T fresh(&music);
  std::string broken = CheckDocumentLoad<T>(input, held, fresh, [](T& loaded) { return CheckItems(loaded); });
  if (!broken.empty()) return broken;
  T merged(&music);
  fill(merged);
  return CheckMerge(input, merged);
}

std::string CheckCollectionFiles(const TBytes& input) {
  std::string broken = CheckCollectionFile<TInstruments>(input, FillInstruments);
  if (broken.empty()) broken = CheckCollectionFile<TSystems>(input, FillSystems);
  return broken;
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_collections",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = DocumentSeeds,
                        .Check = CheckCollectionFiles})
