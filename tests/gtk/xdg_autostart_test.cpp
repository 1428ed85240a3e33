// The XDG autostart entry: its Exec line, its switched-off forms, and the
// entry written and removed on a real disk.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_web_window.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"

namespace orvex::gtk {
namespace {

using test::TempDir;

TEST(AutostartExecLine, QuotesThePathAndAddsTheArgument) {
  const struct {
    const char* executable;
    const char* exec;
  } cases[] = {
      {"/usr/bin/orvex", R"("/usr/bin/orvex" --autostart)"},
      {"/opt/My Apps/orvex", R"("/opt/My Apps/orvex" --autostart)"},
      // Reserved inside quotes: '"', '`', '$' and '\' take a backslash, which
      // the string escaping of the file doubles; '%' is a field code.
      {"/opt/a\"b/orvex", R"("/opt/a\\"b/orvex" --autostart)"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`" --autostart)"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash" --autostart)"},
      {"/opt/100%/orvex", R"("/opt/100%%/orvex" --autostart)"},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_exec_line(c.executable), c.exec) << c.executable;
}

TEST(AutostartEntry, SwitchedOffForms) {
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {
      {"[Desktop Entry]\nExec=x\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\r\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n", true},
      // Keys of another group do not count.
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"# Hidden=true\n[Desktop Entry]\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_entry_enabled(c.text), c.enabled) << c.text;
}

TEST(XdgAutostart, WritesReadsAndRemovesTheEntry) {
  TempDir dir;
  sim::SimEnv env;
  sim::SimFolders folders(env, dir.path());
  folders.set_config_base(dir.path());
  folders.set_executable("/opt/Orvex App/orvex");
  posix::PosixFiles files;
  XdgAutostart entry(folders, files, "com.example.test");
  EXPECT_EQ(entry.is_enabled(), std::optional<bool>(false));
  ASSERT_TRUE(entry.enable());
  EXPECT_EQ(entry.is_enabled(), std::optional<bool>(true));
  const std::string text = test::read_file(dir.path() + "/autostart/com.example.test.desktop");
  EXPECT_NE(text.find("\nExec=\"/opt/Orvex App/orvex\" --autostart\n"), std::string::npos) << text;
  ASSERT_TRUE(entry.disable());
  EXPECT_EQ(entry.is_enabled(), std::optional<bool>(false));
  EXPECT_TRUE(entry.disable());  // nothing to remove is not a failure
}

TEST(XdgAutostart, ConcurrentWritersAllSucceedAndLeaveOneWholeEntry) {
  TempDir dir;
  sim::SimEnv env;
  sim::SimFolders folders(env, dir.path());
  folders.set_config_base(dir.path());
  posix::PosixFiles files;
  XdgAutostart entry(folders, files, "com.example.test");
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 6; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        if (entry.write_command_line("/usr/bin/orvex") != 0) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(dir.file("autostart")))
    names.push_back(file.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"com.example.test.desktop"}) << "no partial file is left behind";
  EXPECT_EQ(test::read_file(*entry.entry_path()), autostart_entry("/usr/bin/orvex"));
}

TEST(SchemeOf, ReadsTheSchemeOfAUrl) {
  const struct {
    const char* url;
    const char* scheme;
  } cases[] = {
      {"https://a/", "https"},
      {"ORVEX-Display:screen", "orvex-display"},
      {"mailto:x@y", "mailto"},
      {"/relative", ""},
      {"1http://x", ""},
      {":x", ""},
      {"orvex://app/index.html", "orvex"},
  };
  for (const auto& c : cases) EXPECT_EQ(scheme_of(c.url), c.scheme) << c.url;
}

}  // namespace
}  // namespace orvex::gtk
