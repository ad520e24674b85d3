// The texts of the program folder: "Readme.txt", "UserGuide.txt", "SpecialThanks.txt".
#pragma once

#include <string>

std::string ReadmeText();
std::string UserGuideText();
std::string SpecialThanksText();
