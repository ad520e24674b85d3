// Instrument files: loaded on their own, and added to a collection from a file.
#include "fuzz/DocumentCheck.h"

namespace {

std::string CheckInstrumentFile(const TBytes& input) {
  return CheckItemFile(input, FillInstrument, &TMusic::Instruments, FillInstruments, "Input.Instrument",
                       CheckInstrumentKeys);
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_instrument",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = DocumentSeeds,
                        .Check = CheckInstrumentFile})
