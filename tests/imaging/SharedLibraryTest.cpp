/*
 * Checks opening a shared library by file name at run time and looking up its functions by symbol
 * name. A lookup through function() just returns null for a missing name, whereas find() fills a
 * pointer and also records the miss in failure(). The first two tests need libheif installed on
 * the machine.
 */
#include "imaging/system/SharedLibrary.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using imaging::SharedLibrary;

TEST(SharedLibraryTest, OpensAnInstalledLibraryAndFindsItsFunctionsByName) {
  const SharedLibrary library("libheif.so.1");
  ASSERT_TRUE(library.loaded()) << library.failure();
  const auto version = library.function<const char* (*)()>("heif_get_version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  EXPECT_EQ(library.function<void (*)()>("heif_no_such_function"), nullptr);
  EXPECT_TRUE(library.failure().empty());
}

TEST(SharedLibraryTest, TheFirstMissingFunctionBecomesTheFailure) {
  SharedLibrary library("libheif.so.1");
  const char* (*version)() = nullptr;
  void (*absent)() = nullptr;
  void (*alsoAbsent)() = nullptr;
  library.find(version, "heif_get_version");
  EXPECT_NE(version, nullptr);
  EXPECT_TRUE(library.failure().empty());
  library.find(absent, "heif_no_such_function");
  // The second miss must not replace the first: the message checked below still names
  // heif_no_such_function.
  library.find(alsoAbsent, "heif_another_absent_function");
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(library.failure(), "libheif.so.1 lacks heif_no_such_function");
}

TEST(SharedLibraryTest, AMissingLibraryIsEmptyAndSaysWhy) {
  const SharedLibrary library("libpelorin-absent.so.7");
  EXPECT_FALSE(library.loaded());
  EXPECT_NE(library.failure().find("libpelorin-absent.so.7"), std::string::npos);
  EXPECT_EQ(library.function<void (*)()>("anything"), nullptr);
}

} // namespace
