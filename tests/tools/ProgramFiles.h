// The installation data as the build made it for the program folder.
#pragma once

#include <string>

inline std::string ProgramFile(const std::string& name) { return std::string(TARNAVELLE_INSTALLATION_DIR) + "/" + name; }
