// The programs the shell starts are found under the system folder, never
// through the search path or the working folder.
#include "core/platform_rules/windows_paths.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/sim_system.h"

namespace orvex {
namespace {

struct RootCase {
  std::string name;
  std::optional<std::string> system_root;
  std::string reg;
};

class WindowsPathsTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(WindowsPathsTest, ProgramsLiveUnderTheSystemRootOrTheDefaultFolder) {
  const auto& c = GetParam();
  sim::SimEnv env;
  if (c.system_root) env.set("SystemRoot", *c.system_root);
  EXPECT_EQ(reg_program(env), c.reg);
  const std::string root = c.reg.substr(0, c.reg.size() - std::string("\\System32\\reg.exe").size());
  EXPECT_EQ(schtasks_program(env), root + "\\System32\\schtasks.exe");
  EXPECT_EQ(powershell_program(env), root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPathsTest,
    ::testing::Values(RootCase{"Unset", std::nullopt, "C:\\Windows\\System32\\reg.exe"},
                      RootCase{"Usual", "C:\\WINDOWS", "C:\\WINDOWS\\System32\\reg.exe"},
                      RootCase{"OtherDrive", "D:\\Win", "D:\\Win\\System32\\reg.exe"},
                      RootCase{"TrailingSeparator", "D:\\Win\\", "D:\\Win\\System32\\reg.exe"},
                      RootCase{"ForwardSlashes", "D:/Win", "D:/Win\\System32\\reg.exe"},
                      RootCase{"NetworkShare", "\\\\server\\share\\Windows",
                               "\\\\server\\share\\Windows\\System32\\reg.exe"},
                      // Values that would resolve against the working folder.
                      RootCase{"Empty", "", "C:\\Windows\\System32\\reg.exe"},
                      RootCase{"Relative", "Windows", "C:\\Windows\\System32\\reg.exe"},
                      RootCase{"DriveRelative", "C:Windows", "C:\\Windows\\System32\\reg.exe"},
                      RootCase{"RootedWithoutDrive", "\\Windows", "C:\\Windows\\System32\\reg.exe"},
                      RootCase{"DotRelative", ".\\Windows", "C:\\Windows\\System32\\reg.exe"}),
    [](const ::testing::TestParamInfo<RootCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvex
