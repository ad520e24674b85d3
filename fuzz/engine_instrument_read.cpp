// Instrument files, the reader alone: loaded on their own, saved back and loaded again,
// not added to a collection nor played (engine_instrument does both).
#include "fuzz/DocumentCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_instrument_read",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = DocumentSeeds,
                        .Check = [](const TBytes& input) {
                          return CheckItemRead(input, FillInstrument, CheckInstrumentKeys);
                        }})
