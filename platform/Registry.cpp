/*
 * Keeps the process-wide registry store, by default an INI file, and works out where that file
 * lies. Every read or write opens the file anew under a section named by root and key, so each
 * call sees the file as it is on disk then.
 */
#include "platform/Registry.h"

#include <cstdlib>

#include "platform/IniFile.h"
#include "platform/Service.h"

namespace {

TServiceSlot<TRegistryStore, TFileRegistry>& Slot() {
  static TServiceSlot<TRegistryStore, TFileRegistry> slot;
  return slot;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string RegistryFileName() {
  // Env gives the empty string for an unset variable and for an empty one alike, so an empty
  // TARNAVELLE_REGISTRY falls through to the next choice.
  if (std::string file = Env("TARNAVELLE_REGISTRY"); !file.empty()) return file;
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = Env("HOME") + "/.config";
  return config + "/tarnavelle/registry.ini";
}

std::string RegistrySection(TRegistryRoot root, const std::string& key) {
  // Any root other than rkCurrentUser takes the HKEY_LOCAL_MACHINE prefix.
  return std::string(root == rkCurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") + key;
}

TFileRegistry::TFileRegistry() : FFileName(RegistryFileName()) {}

TFileRegistry::TFileRegistry(std::string fileName) : FFileName(std::move(fileName)) {}

bool TFileRegistry::ReadInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t& value) {
  const TIniFile ini(FFileName);
  const std::string section = RegistrySection(root, key);
  if (!ini.ValueExists(section, name)) return false;
  return TryParseInteger(ini.ReadString(section, name, std::string()), value);
}

bool TFileRegistry::WriteInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t value) {
  TIniFile ini(FFileName);
  const std::string section = RegistrySection(root, key);
  // Checked first, so a missing value is never created.
  if (!ini.ValueExists(section, name)) return false;
  ini.WriteInteger(section, name, value);
  return ini.UpdateFile();
}

TRegistryStore& RegistryStore() { return Slot().Get(); }

void SetRegistryStore(TRegistryStore* store) { Slot().Set(store); }
