/*
 * Checks how the data and cache folders follow from PELORIN_HOME, the XDG variables and HOME. The
 * base folders follow the environment as it changes, so their cases share this process and swap
 * the variables around each check. The database and preview paths keep their first value, so those
 * checks run in child processes, where 0 means success and another number tells which comparison
 * failed.
 */
#include "pelorin/kit/Locations.hpp"

#include "fixtures/ChildProcess.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace {

using pelorin::Locations::Directory;
namespace Locations = pelorin::Locations;

// Only these names are saved and restored. A case that sets another variable must add it here, or
// its value leaks into later tests.
constexpr const char* variables[] = {"PELORIN_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"};

// Sets the variables the locations read for one case, and restores them afterwards.
class Environment {
public:
  explicit Environment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : variables) {
      const char* old = std::getenv(name);
      // Copied, because a later setenv may invalidate the pointer from getenv. An unset variable
      // is kept as nullopt, apart from an empty one.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(values);
  }
  ~Environment() { apply(saved_); }

private:
  // nullopt removes the variable, while "" sets it to an empty value; the table below uses both.
  static void apply(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LocationsTest, BasesFollowPelorinHomeWhenAbsoluteElseTheXdgFolders) {
  struct Case {
    const char* name;
    std::optional<std::string> pelorinHome, dataHome, cacheHome;
    std::string support, caches;
  };
  // An absolute PELORIN_HOME wins even with XDG folders set, and gets Library and Caches without a
  // Pelorin folder. Relative and empty values count as unset: "x" leads to the defaults under
  // /home/ann.
  const std::vector<Case> cases{
      {"absolute PELORIN_HOME", "/tmp/x", "/data", "/cache", "/tmp/x/Library", "/tmp/x/Caches"},
      {"relative PELORIN_HOME", "x", std::nullopt, std::nullopt, "/home/ann/.local/share/Pelorin",
       "/home/ann/.cache/Pelorin"},
      {"empty PELORIN_HOME", "", std::nullopt, std::nullopt, "/home/ann/.local/share/Pelorin",
       "/home/ann/.cache/Pelorin"},
      {"XDG folders", std::nullopt, "/data", "/cache", "/data/Pelorin", "/cache/Pelorin"},
      {"relative XDG folders", std::nullopt, "data", "cache", "/home/ann/.local/share/Pelorin",
       "/home/ann/.cache/Pelorin"},
      {"empty XDG folders", std::nullopt, "", "", "/home/ann/.local/share/Pelorin",
       "/home/ann/.cache/Pelorin"},
  };
  for (const Case& c : cases) {
    // Destroyed at the end of each pass, so no case sees the variables of the one before.
    const Environment environment({{"PELORIN_HOME", c.pelorinHome},
                                   {"XDG_DATA_HOME", c.dataHome},
                                   {"XDG_CACHE_HOME", c.cacheHome},
                                   {"HOME", "/home/ann"}});
    EXPECT_EQ(Locations::base(Directory::applicationSupport), c.support) << c.name;
    EXPECT_EQ(Locations::base(Directory::caches), c.caches) << c.name;
  }
}

// The constants are computed once per process, so each case runs in a process of its own.
TEST(LocationsTest, DatabaseAndPreviewsAreComputedOnceAtFirstUse) {
  const int absolute = fixtures::runInChild([] {
    ::setenv("PELORIN_HOME", "/tmp/x", 1);
    if (Locations::database() != "/tmp/x/Library/Library.sqlite") {
      return 1;
    }
    if (Locations::previews() != "/tmp/x/Caches/Previews") {
      return 2;
    }
    ::setenv("PELORIN_HOME", "/elsewhere", 1);
    // The variable has changed since the first use, so a path computed anew would differ and give
    // 3.
    return Locations::database() == "/tmp/x/Library/Library.sqlite" ? 0 : 3;
  });
  EXPECT_EQ(absolute, 0);

  // Needs a second child, as the first one's paths are already fixed. The relative "x" is passed
  // over for the XDG folders, where the database sits directly in Pelorin, with no Library folder.
  const int relative = fixtures::runInChild([] {
    ::setenv("PELORIN_HOME", "x", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_CACHE_HOME", "/cache", 1);
    if (Locations::database() != "/data/Pelorin/Library.sqlite") {
      return 1;
    }
    return Locations::previews() == "/cache/Pelorin/Previews" ? 0 : 2;
  });
  EXPECT_EQ(relative, 0);
}

} // namespace
