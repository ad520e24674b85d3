/*
 * Passes error texts to a replaceable handler kept in a function-local static, or prints them on
 * standard error when none is set; RunShowingErrors turns any exception from a step into one such
 * message and a false result.
 */
#include "platform/ErrorBox.h"

#include <cstdio>
#include <exception>

namespace {
std::function<void(const std::string&)>& Handler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}
}  // namespace

void ShowErrorBox(const std::string& text) {
  if (const auto& handler = Handler()) {
    handler(text);
    return;
  }
  std::fprintf(stderr, "tarnavelle: %s\n", text.c_str());
}

void SetErrorBoxHandler(std::function<void(const std::string&)> handler) { Handler() = std::move(handler); }

bool RunShowingErrors(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
  return false;
}
