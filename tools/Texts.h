// The texts of the program folder: "Readme.txt", "UserGuide.txt", "SpecialThanks.txt", and
// the settings file that a new program folder starts with.
#pragma once

#include <string>

std::string ReadmeText();
std::string UserGuideText();
std::string SpecialThanksText();
// Section "Kernel" as the program writes it for "48000 Hz, 16bit, stereo" on the default devices.
std::string FirstSettingsText();
