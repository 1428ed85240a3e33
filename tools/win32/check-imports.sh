#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs every Windows 10 and 11
# installation has, plus those named after the program (the ones that ship
# beside it): a DLL that only Wine or the build machine supplies (zlib1.dll,
# the compiler's runtime) would keep the program from starting on Windows.
#
# Usage: tools/win32/check-imports.sh <program.exe> [<DLL shipped beside it>...]
set -euo pipefail

program=${1:?usage: $0 <program.exe> [<DLL shipped beside it>...]}
shift
# Windows' own: the system folder of every supported version.
system_dlls=(
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll iphlpapi.dll kernel32.dll
  msvcrt.dll normaliz.dll ole32.dll oleaut32.dll rpcrt4.dll shcore.dll shell32.dll shlwapi.dll user32.dll
  userenv.dll uxtheme.dll version.dll winhttp.dll ws2_32.dll wtsapi32.dll
)
allowed=" ${system_dlls[*]} "
for shipped in "$@"; do allowed+="${shipped,,} "; done

objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
if ! imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); then
  echo "check-imports: cannot read the import table of $program" >&2
  exit 1
fi
if [ -z "$imports" ]; then
  echo "check-imports: $program has no import table" >&2
  exit 1
fi
unexpected=()
while read -r dll; do
  [[ "$allowed" == *" ${dll,,} "* ]] || unexpected+=("$dll")
done <<<"$imports"
if ((${#unexpected[@]})); then
  echo "check-imports: $(basename "$program") imports ${unexpected[*]}, which Windows does not have and which does not ship beside it" >&2
  exit 1
fi
echo "check-imports: $(basename "$program") imports only" $(sort -fu <<<"$imports")
