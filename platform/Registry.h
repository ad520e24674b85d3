// The device registry: integer values under keys of two roots. Values are read
// and overwritten, never created.
#pragma once

#include <cstdint>
#include <string>

enum TRegistryRoot : uint8_t { rkCurrentUser, rkLocalMachine };

class TRegistryStore {
public:
  virtual ~TRegistryStore() = default;
  // False when the key or the value does not exist or holds no integer.
  virtual bool ReadInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t& value) = 0;
  // Overwrites an existing value; false (and nothing written) when it does not exist.
  virtual bool WriteInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t value) = 0;
};

// The registry kept in an INI file: one section per key, named by the root and the
// key ("HKEY_CURRENT_USER\ControlPanel\MotionSensor"), one line per value. The file
// is read for every call and written only when a value changes.
class TFileRegistry final : public TRegistryStore {
public:
  // The default file: RegistryFileName().
  TFileRegistry();
  explicit TFileRegistry(std::string fileName);
  bool ReadInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t& value) override;
  bool WriteInteger(TRegistryRoot root, const std::string& key, const std::string& name, int32_t value) override;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};

// $TARNAVELLE_REGISTRY, else $XDG_CONFIG_HOME/tarnavelle/registry.ini, else
// $HOME/.config/tarnavelle/registry.ini.
std::string RegistryFileName();
// Section name of a key.
std::string RegistrySection(TRegistryRoot root, const std::string& key);

TRegistryStore& RegistryStore();
// Installs a store (not owned); nullptr restores the file-backed one.
void SetRegistryStore(TRegistryStore* store);
