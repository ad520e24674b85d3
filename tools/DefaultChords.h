// The chords of "Default.Guitar".
#pragma once

#include "ui/GuitarChords.h"

TGuitarChordTable DefaultGuitarChords();
