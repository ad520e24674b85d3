// The files that the build made in the program folder.
#pragma once

#include <string>

inline std::string ProgramFile(const std::string& name) { return std::string(TARNAVELLE_PROGRAM_DIR) + "/" + name; }
