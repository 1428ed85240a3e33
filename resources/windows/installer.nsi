; The Windows installer, built by scripts/release.sh with makensis.
;
; Defines given on the makensis command line:
;   VERSION  MAJOR.MINOR.PATCH of the shell in the payload
;   PAYLOAD  folder holding orvex.exe, orvex.ico, WebView2Loader.dll, its
;            licence WebView2Loader-LICENSE.txt and windows\orvex-bootstrap.ps1
;   OUTFILE  the installer to write
;
; Installs for the current user only (no elevation): the shell updates
; itself unelevated, so a per-machine copy would ask for administrator rights
; at every update.
;
; Switches besides NSIS's own /S (silent) and /D=<folder>:
;   /P        passive: the progress window only, nothing to answer
;   /R        start the shell when done
;   /UPDATE   an update of the installed copy: wait for the running shell to
;             end, replace the files, keep everything the user has
;   /ARGS ... the rest of the command line is what the shell is started with
; The uninstaller takes /S, and /PURGE to remove the user's data as well.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "define VERSION, PAYLOAD and OUTFILE (scripts/release.sh does)"
!endif

!define PRODUCT "Orvex"
!define PUBLISHER "Lanterbrook"
!define IDENTIFIER "com.lanterbrook.orvex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; Microsoft's documented check for the Evergreen WebView2 Runtime: a "pv"
; value under this client key, per machine or per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
; The shell holds this mutex for as long as it runs (its single-instance key).
!define SHELL_MUTEX "${IDENTIFIER}-sim"
!define SYNCHRONIZE 0x00100000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var Passive
Var Update
Var Restart
Var PurgeUserData
Var ShellArgs

!define MUI_ICON "${PAYLOAD}\orvex.ico"
!define MUI_UNICON "${PAYLOAD}\orvex.ico"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvex.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

; Reads the switches. Tokens are compared whole (NSIS's GetOptions would take
; "/P" for the start of "/PURGE"), and everything after "/ARGS" is kept as it
; was written, quotes included, since it is the shell's own command line.
!macro DEFINE_READ_SWITCHES un
Function ${un}ReadSwitches
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Restart 0
  StrCpy $PurgeUserData 0
  StrCpy $ShellArgs ""
  ${GetParameters} $0
  next_token:
    StrCpy $1 $0 1
    ${If} $1 == " "
      StrCpy $0 $0 "" 1
      Goto next_token
    ${EndIf}
    ${If} $0 == ""
      Return
    ${EndIf}
    StrCpy $2 0
    token_end:
      StrCpy $1 $0 1 $2
      ${If} $1 != ""
      ${AndIf} $1 != " "
        IntOp $2 $2 + 1
        Goto token_end
      ${EndIf}
    StrCpy $3 $0 $2
    StrCpy $0 $0 "" $2
    ${If} $3 == "/ARGS"
      strip_space:
        StrCpy $1 $0 1
        ${If} $1 == " "
          StrCpy $0 $0 "" 1
          Goto strip_space
        ${EndIf}
      StrCpy $ShellArgs $0
      Return
    ${ElseIf} $3 == "/P"
      StrCpy $Passive 1
    ${ElseIf} $3 == "/R"
      StrCpy $Restart 1
    ${ElseIf} $3 == "/UPDATE"
      StrCpy $Update 1
    ${ElseIf} $3 == "/PURGE"
      StrCpy $PurgeUserData 1
    ${EndIf}
    Goto next_token
FunctionEnd
!macroend
!insertmacro DEFINE_READ_SWITCHES ""
!insertmacro DEFINE_READ_SWITCHES "un."

; Waits up to $0 seconds for the running shell to end; $1 is 1 when it still
; runs afterwards.
!macro DEFINE_WAIT_FOR_SHELL un
Function ${un}WaitForShell
  IntOp $2 $0 * 4
  wait:
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${SHELL_MUTEX}") p .r1'
    ${If} $1 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $2 <= 0
      StrCpy $1 1
      Return
    ${EndIf}
    IntOp $2 $2 - 1
    Sleep 250
    Goto wait
FunctionEnd

; Files of a running shell cannot be replaced or removed: ask the user to end
; it (a silent run gives up with exit code 2).
Function ${un}RequireShellEnded
  ask:
    StrCpy $0 $R0
    Call ${un}WaitForShell
    ${If} $1 == 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. End it with Exit in its tray menu, then choose Retry." \
        /SD IDCANCEL IDRETRY ask
      DetailPrint "${PRODUCT} is still running: nothing was changed."
      SetErrorLevel 2
      Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_FOR_SHELL ""
!insertmacro DEFINE_WAIT_FOR_SHELL "un."

Function .onInit
  Call ReadSwitches
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; Appends a line to install.log beside the shell: what a silent install
; could not say in a window.
Function AppendInstallLog
  FileOpen $1 "$INSTDIR\install.log" a
  ${If} $1 != ""
    FileSeek $1 0 END
    FileWrite $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
FunctionEnd

Function CheckWebView2
  ClearErrors
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  StrCpy $0 "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Get the Evergreen runtime from ${WEBVIEW2_DOWNLOAD} and install it; ${PRODUCT} starts once it is there."
  DetailPrint $0
  Call AppendInstallLog
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
    MessageBox MB_OK|MB_ICONINFORMATION $0
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SectionShell
  SectionIn RO
  ${If} $Update == 1
    ; The shell ends right after starting this installer.
    StrCpy $R0 60
  ${Else}
    StrCpy $R0 0
  ${EndIf}
  Call RequireShellEnded

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${PAYLOAD}\orvex.exe"
  File "${PAYLOAD}\WebView2Loader.dll"
  File "${PAYLOAD}\WebView2Loader-LICENSE.txt"
  SetOutPath "$INSTDIR\windows"
  File "${PAYLOAD}\windows\orvex-bootstrap.ps1"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvex.exe" "" "$INSTDIR\orvex.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\orvex.exe$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call CheckWebView2
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Exec '"$INSTDIR\orvex.exe" $ShellArgs'
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" SectionUninstallShell
  SectionIn RO
  StrCpy $R0 0
  Call un.RequireShellEnded

  Delete "$INSTDIR\orvex.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  Delete "$INSTDIR\windows\orvex-bootstrap.ps1"
  RMDir "$INSTDIR\windows"
  Delete "$INSTDIR\install.log"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The sign-in entry starts this copy; its approval record goes with it.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Stays while the web view's data folder is in it.
  RMDir "$INSTDIR"
SectionEnd

; The crash log and display.json (roaming application data) and the web
; view's data (local application data; beside the program in copies that
; kept it there): kept unless asked for.
Section /o "un.Your settings, crash log and web data" SectionUserData
  RMDir /r "$APPDATA\${IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  RMDir /r "$INSTDIR\orvex.exe.WebView2"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  Call un.ReadSwitches
  ${If} $PurgeUserData == 1
    SectionSetFlags ${SectionUserData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
