#include "platform/win32/win32_copy_location.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

// Rights with which someone could replace, rename or remove what is in a
// folder or change a file, or change who may.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The accounts that may change the copy: the user, SYSTEM, the
// administrators, and the installer service that owns system folders.
class TrustedAccounts {
 public:
  TrustedAccounts() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      user_.resize(size);
      if (size == 0 || !GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
      CloseHandle(token);
    }
    for (const wchar_t* text :
         {L"S-1-5-18", L"S-1-5-32-544", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
      PSID sid = nullptr;
      if (ConvertStringSidToSidW(text, &sid)) others_.push_back(sid);
    }
  }
  ~TrustedAccounts() {
    for (PSID sid : others_) LocalFree(sid);
  }
  TrustedAccounts(const TrustedAccounts&) = delete;
  TrustedAccounts& operator=(const TrustedAccounts&) = delete;

  bool known() const { return !user_.empty() && others_.size() == 3; }
  bool trusted(PSID sid) const {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    if (!user_.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid))
      return true;
    for (PSID other : others_)
      if (EqualSid(sid, other)) return true;
    return false;
  }

 private:
  std::vector<unsigned char> user_;
  std::vector<PSID> others_;
};

std::optional<PathFacts> path_facts(const std::string& path, const TrustedAccounts& accounts) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = widen(path);
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  PathFacts facts;
  facts.path = path;
  facts.owner_trusted = accounts.trusted(owner);
  // No access list at all lets everyone do everything.
  facts.others_may_write = dacl == nullptr;
  for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(dacl, index, &entry)) {
      facts.others_may_write = true;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An entry only for what is created inside does not apply here.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChangingRights) != 0 && !accounts.trusted(sid)) facts.others_may_write = true;
  }
  LocalFree(descriptor);
  return facts;
}

}  // namespace

std::optional<CopyFacts> Win32CopyLocation::facts_of(const std::string& executable) {
  const auto slash = executable.find_last_of("\\/");
  if (executable.size() < 3 || executable[1] != ':' || slash == std::string::npos) return std::nullopt;
  const TrustedAccounts accounts;
  if (!accounts.known()) return std::nullopt;
  CopyFacts facts;
  const std::wstring root = widen(executable.substr(0, 2) + "\\");
  facts.fixed_volume = GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
  for (const std::string& path : {executable.substr(0, slash), executable}) {
    auto step = path_facts(path.size() == 2 ? path + "\\" : path, accounts);
    if (!step) return std::nullopt;
    facts.chain.push_back(std::move(*step));
  }
  return facts;
}

}  // namespace orvex::win32
