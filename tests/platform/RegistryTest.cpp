/*
 * Tests the file-backed registry store. It reads and writes integer values in an ini-style file
 * whose section headers join a root with a key path, derives the file name from environment
 * variables, and swaps the global store. Each test builds its file in a temporary directory. The
 * environment test saves and restores its variables through TEnvironment, so later tests see the
 * values they started with.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const MotionKey = "ControlPanel\\MotionSensor";

// A failed read leaves the output as it was (5 stays 5). A failed write on a missing file must not
// create the file or its parent directory.
TEST(FileRegistry, MissingFileHasNoValuesAndIsNeverCreated) {
  TTempDir dir;
  TFileRegistry store(dir.File("sub/registry.ini"));
  int32_t value = 5;
  EXPECT_FALSE(store.ReadInteger(rkCurrentUser, MotionKey, "AutoOrientation", value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(store.WriteInteger(rkCurrentUser, MotionKey, "AutoOrientation", 0));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub")));
}

// The file mixes a comment line, two roots and a non-numeric value. Text=abc does not read as an
// integer. Writes only replace values that already exist: no value or key is added, and other
// lines survive.
TEST(FileRegistry, OverwritesOnlyValuesThatExist) {
  TTempDir dir;
  dir.Write("registry.ini",
            "; kept\n[HKEY_CURRENT_USER\\ControlPanel\\MotionSensor]\nAutoOrientation=1\nOther=x\n"
            "[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=90\nText=abc\n");
  TFileRegistry store(dir.File("registry.ini"));
  int32_t value = 0;
  ASSERT_TRUE(store.ReadInteger(rkCurrentUser, MotionKey, "AutoOrientation", value));
  EXPECT_EQ(value, 1);
  // Keys and values are found without regard to case.
  EXPECT_TRUE(store.ReadInteger(rkLocalMachine, "system\\gdi\\rotation", "ANGLE", value));
  EXPECT_EQ(value, 90);
  // The same key under the other root is another key.
  EXPECT_FALSE(store.ReadInteger(rkLocalMachine, MotionKey, "AutoOrientation", value));
  EXPECT_FALSE(store.ReadInteger(rkLocalMachine, "System\\GDI\\Rotation", "Text", value));

  EXPECT_TRUE(store.WriteInteger(rkCurrentUser, MotionKey, "AutoOrientation", 0));
  EXPECT_FALSE(store.WriteInteger(rkCurrentUser, MotionKey, "Missing", 3));
  EXPECT_FALSE(store.WriteInteger(rkCurrentUser, "ControlPanel\\Other", "AutoOrientation", 3));
  const std::string text = dir.ReadText("registry.ini");
  EXPECT_NE(text.find("AutoOrientation=0"), std::string::npos);
  EXPECT_NE(text.find("Other=x"), std::string::npos);
  EXPECT_NE(text.find("Angle=90"), std::string::npos);
  EXPECT_EQ(text.find("Missing"), std::string::npos);
  EXPECT_EQ(text.find("ControlPanel\\Other"), std::string::npos);
}

// Snapshots the named variables on construction and restores each on destruction, unsetting those
// that were absent. Cases that change the environment then do not leak into other tests.
class TEnvironment {
public:
  explicit TEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      FSaved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~TEnvironment() {
    for (const auto& [name, value] : FSaved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // A null value unsets the variable, which is how a case models an absent one.
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST(FileRegistry, FileNameFromTheEnvironment) {
  TEnvironment saved{"TARNAVELLE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  struct TCase {
    const char* Registry;
    const char* Config;
    const char* Home;
    const char* Expected;
  };
  // Precedence: a non-empty TARNAVELLE_REGISTRY wins, and an empty one counts as unset. Next comes
  // XDG_CONFIG_HOME/tarnavelle, then HOME/.config/tarnavelle.
  const TCase cases[] = {
      {"/r/reg.ini", "/c", "/h", "/r/reg.ini"},
      {nullptr, "/c", "/h", "/c/tarnavelle/registry.ini"},
      {"", "/c", "/h", "/c/tarnavelle/registry.ini"},
      {nullptr, nullptr, "/h", "/h/.config/tarnavelle/registry.ini"},
  };
  for (const TCase& c : cases) {
    TEnvironment::Set("TARNAVELLE_REGISTRY", c.Registry);
    TEnvironment::Set("XDG_CONFIG_HOME", c.Config);
    TEnvironment::Set("HOME", c.Home);
    // The free function and a default-constructed store must agree on the name.
    EXPECT_EQ(RegistryFileName(), c.Expected);
    EXPECT_EQ(TFileRegistry().FileName(), c.Expected);
  }
}

TEST(FileRegistry, StoreCanBeReplaced) {
  TTempDir dir;
  TFileRegistry store(dir.File("r.ini"));
  SetRegistryStore(&store);
  EXPECT_EQ(&RegistryStore(), &store);
  // Passing null replaces the test's store. The check only proves it is no longer the one
  // returned.
  SetRegistryStore(nullptr);
  EXPECT_NE(&RegistryStore(), &store);
}

}  // namespace
