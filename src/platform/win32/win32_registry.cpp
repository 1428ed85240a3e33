#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

HKEY root(RegistryHive hive) {
  return hive == RegistryHive::kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

}  // namespace

std::optional<RegistryValue> Win32Registry::read(RegistryHive hive, const std::string& key,
                                                 const std::string& name) {
  const std::wstring wide_key = widen(key);
  const std::wstring wide_name = widen(name);
  // Strings are read as stored: an expandable string keeps its variables.
  constexpr DWORD kFlags =
      RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_BINARY | RRF_RT_REG_DWORD | RRF_NOEXPAND;
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(root(hive), wide_key.c_str(), wide_name.c_str(), kFlags, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> data(size);
    const LSTATUS status =
        RegGetValueW(root(hive), wide_key.c_str(), wide_name.c_str(), kFlags, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) continue;  // it grew between the two reads
    if (status != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    RegistryValue value;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(data.size() / sizeof(wchar_t), L'\0');
      if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value.type = RegistryValue::Type::kString;
      value.text = narrow(text);
    } else if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
      value.type = RegistryValue::Type::kDword;
      std::memcpy(&value.dword, data.data(), sizeof(DWORD));
    } else if (type == REG_BINARY) {
      value.type = RegistryValue::Type::kBinary;
      value.bytes = std::move(data);
    } else {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

long Win32Registry::write(RegistryHive hive, const std::string& key, const std::string& name,
                          const RegistryValue& value) {
  const std::wstring wide_key = widen(key);
  const std::wstring wide_name = widen(name);
  switch (value.type) {
    case RegistryValue::Type::kString: {
      const std::wstring text = widen(value.text);
      return RegSetKeyValueW(root(hive), wide_key.c_str(), wide_name.c_str(), REG_SZ, text.c_str(),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    case RegistryValue::Type::kBinary:
      return RegSetKeyValueW(root(hive), wide_key.c_str(), wide_name.c_str(), REG_BINARY, value.bytes.data(),
                             static_cast<DWORD>(value.bytes.size()));
    case RegistryValue::Type::kDword:
      return RegSetKeyValueW(root(hive), wide_key.c_str(), wide_name.c_str(), REG_DWORD, &value.dword,
                             sizeof value.dword);
  }
  return ERROR_INVALID_PARAMETER;
}

long Win32Registry::remove(RegistryHive hive, const std::string& key, const std::string& name) {
  return RegDeleteKeyValueW(root(hive), widen(key).c_str(), widen(name).c_str());
}

}  // namespace orvex::win32
