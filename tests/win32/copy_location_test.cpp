// The running copy's place on Windows: the drive kind and who may write the
// executable's folder, read from real access lists (Wine keeps them).
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <fstream>

#include "core/autostart/replaceable_copy.h"
#include "platform/win32/win32_copy_location.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/test_support.h"

namespace orvex::win32 {
namespace {

// Replaces the folder's access list with one built from SDDL (protected: no
// inherited entries).
bool set_access(const std::string& folder, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring path = widen(folder);
  const DWORD status = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return status == ERROR_SUCCESS;
}

TEST(Win32CopyLocation, AFolderEveryoneMayWriteIsRefusedAndAPrivateOneAccepted) {
  testing::TempFolder folder;
  const std::string executable = folder.file("orvex.exe");
  std::ofstream(widen(executable).c_str()) << "MZ";
  Win32CopyLocation location;

  // System, administrators and the owner (the user) only.
  ASSERT_TRUE(set_access(folder.path(), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)"));
  auto facts = location.facts_of(executable);
  ASSERT_TRUE(facts.has_value());
  ASSERT_EQ(facts->chain.size(), 2u);
  EXPECT_EQ(facts->chain.front().path, folder.path());
  EXPECT_TRUE(facts->chain.front().owner_trusted);
  EXPECT_FALSE(facts->chain.front().others_may_write);

  // The attack: Everyone may add or replace files beside the executable.
  ASSERT_TRUE(set_access(folder.path(), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;OW)(A;OICI;0x1301bf;;;WD)"));
  facts = location.facts_of(executable);
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->chain.front().others_may_write);
  EXPECT_EQ(sign_in_copy_refusal(executable, facts), "other users may change " + folder.path());

  // Only read for others: no change.
  ASSERT_TRUE(set_access(folder.path(), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;OW)(A;OICI;FR;;;BU)"));
  facts = location.facts_of(executable);
  ASSERT_TRUE(facts.has_value());
  EXPECT_FALSE(facts->chain.front().others_may_write);

  EXPECT_FALSE(location.facts_of("relative\\orvex.exe").has_value());
  EXPECT_FALSE(location.facts_of(folder.file("missing.exe")).has_value());
}

}  // namespace
}  // namespace orvex::win32
