// Which copies of the shell count as installed (and register the sign-in
// entry) and which are trial copies in a build or source tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/gtk/development_copy.h"
#include "tests/support/temp_dir.h"

namespace orvex::gtk {
namespace {

TEST(DevelopmentTree, BuildAndSourceTreesAreTrialCopies) {
  const std::set<std::string> files{
      "/home/ann/orvex/CMakeLists.txt",
      "/home/ann/orvex/build/release/CMakeCache.txt",
      "/home/ann/out-of-tree/CMakeCache.txt",
      "/opt/orvex/share/doc/README",
  };
  const auto exists = [&](const std::string& path) { return files.count(path) != 0; };
  const struct {
    const char* executable;
    std::optional<std::string> tree;
  } cases[] = {
      {"/home/ann/orvex/build/release/orvex", "/home/ann/orvex/build/release"},
      {"/home/ann/out-of-tree/bin/orvex", "/home/ann/out-of-tree"},
      // A copy dropped into the source tree itself.
      {"/home/ann/orvex/orvex", "/home/ann/orvex"},
      {"/usr/bin/orvex", std::nullopt},
      {"/usr/local/bin/orvex", std::nullopt},
      {"/opt/orvex/bin/orvex", std::nullopt},
      {"/home/ann/bin/orvex", std::nullopt},
      {"orvex", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(development_tree(c.executable, exists), c.tree) << c.executable;
}

TEST(DevelopmentTree, AsksTheRealFileSystem) {
  test::TempDir dir;
  if (development_tree(dir.file("orvex"))) GTEST_SKIP() << "the temporary folder lies in a build tree";
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("build/release")));
  test::write_file(dir.file("build/release/CMakeCache.txt"), "");
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("prefix/bin")));
  EXPECT_EQ(development_tree(dir.file("build/release/orvex")), dir.file("build/release"));
  EXPECT_EQ(development_tree(dir.file("prefix/bin/orvex")), std::nullopt);
}

}  // namespace
}  // namespace orvex::gtk
