// The standard error box: a message with one OK button that waits for the user.
// The program shows it in a window; tests capture the texts.
#pragma once

#include <functional>
#include <string>

void ShowErrorBox(const std::string& text);
// Runs step; an error it raises goes to the error box. True when it ran through.
bool RunShowingErrors(const std::function<void()>& step);
// Replaces the box; an empty function restores the default (a line on standard error).
void SetErrorBoxHandler(std::function<void(const std::string&)> handler);
