; The Windows installer, built by scripts/release.sh with makensis.
;
; Defines given on the makensis command line:
;   VERSION  MAJOR.MINOR.PATCH of the shell in the payload
;   PAYLOAD  folder holding orvex.exe, orvex.ico, WebView2Loader.dll, its
;            licence WebView2Loader-LICENSE.txt and windows\orvex-bootstrap.ps1
;   OUTFILE  the installer to write
; and optionally
;   APP_USER_MODEL_ID_OUT  a file to write the shortcuts' taskbar name into
;            (scripts/release.sh compares it with orvex.exe's)
; makensis reads the taskbar name from src/core/identity/identity.h.
;
; Installs for the current user only (no elevation): the shell updates
; itself unelevated, so a per-machine copy would ask for administrator rights
; at every update.
;
; Switches besides NSIS's own /S (silent) and /D=<folder>:
;   /P        passive: the progress window only, nothing to answer
;   /R        start the shell when done
;   /UPDATE   an update of the installed copy: wait for the running shell to
;             end, replace the files, keep everything the user has; never
;             to a version older than the installed one
;   /ARGS ... what the shell is started with: only the arguments the shell
;             understands (--autostart) are taken, nothing else
; The uninstaller takes /S, and /PURGE to remove the user's data as well.
;
; Exit codes: 0 done, 2 the shell is still running, 3 an update to an older
; version, 4 the folder is a link (reparse point), 5 the folder's access
; rules could not be set. An update that gives up starts the installed shell
; again when it was asked to start it (/R): the shell ended for it.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include StrFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh
${UnStrStr}

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "define VERSION, PAYLOAD and OUTFILE (scripts/release.sh does)"
!endif

!define PRODUCT "Orvex"
!define PUBLISHER "Lanterbrook"
!define IDENTIFIER "com.lanterbrook.orvex"
; The taskbar's name for the shell (its Application User Model ID), which
; orvex.exe claims for its windows: read from the shell's own definition, so
; that the shortcuts can never name another. (makensis works in the
; script's own folder.)
!searchparse /file "../../src/core/identity/identity.h" \
  `inline constexpr std::string_view kAppUserModelId = "` APP_USER_MODEL_ID `";`
; scripts/release.sh checks it against the orvex.exe in the payload: it
; names a file that is not there yet, and the name is written into it.
!ifdef APP_USER_MODEL_ID_OUT
  !appendfile "${APP_USER_MODEL_ID_OUT}" "${APP_USER_MODEL_ID}"
!endif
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
; The backend's logon task, which windows\orvex-bootstrap.ps1 registers.
!define BACKEND_TASK "Orvex Edge Widget"
!define FILE_ATTRIBUTE_DIRECTORY 0x10
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400
; The install folder's access rules: full control for SYSTEM, the
; administrators and the installing user (appended), nothing inherited from
; the parent, so that a folder under C:\ keeps other users out.
!define PROTECTED_FOLDER_SDDL "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;"
!define SE_FILE_OBJECT 1
; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
!define PROTECTED_DACL_INFORMATION 0x80000004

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
; "/P" for the start of "/PURGE"). After "/ARGS" only "--autostart" (quoted or
; not) is kept for the shell: free text there could carry switches of the
; shell's or of this installer's own.
!macro DEFINE_READ_SWITCHES un
Function ${un}ReadSwitches
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Restart 0
  StrCpy $PurgeUserData 0
  StrCpy $ShellArgs ""
  StrCpy $4 "installer"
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
    ${If} $4 == "shell"
      ${If} $3 S== "--autostart"
      ${OrIf} $3 S== '"--autostart"'
        StrCpy $ShellArgs "--autostart"
      ${EndIf}
    ${ElseIf} $3 == "/ARGS"
      StrCpy $4 "shell"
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
; An update that gives up after the shell ended for it starts the installed
; shell again (when it was asked to start it), or the kiosk would stay away
; until the next sign-in. A shell that still runs takes the start as a second
; launch.
Function RestartShellAfterGivingUp
  ${If} $Update == 1
  ${AndIf} $Restart == 1
  ${AndIf} ${FileExists} "$INSTDIR\orvex.exe"
    Exec '"$INSTDIR\orvex.exe" $ShellArgs'
  ${EndIf}
FunctionEnd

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
      !if "${un}" == ""
        Call RestartShellAfterGivingUp
      !endif
      Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_FOR_SHELL ""
!insertmacro DEFINE_WAIT_FOR_SHELL "un."

Function .onInit
  Call ReadSwitches
  ; An update replaces the installed copy where it is: a " /D=<folder>" that
  ; NSIS found anywhere on the command line (free text after /ARGS too)
  ; never moves it.
  ${If} $Update == 1
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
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
  ; A link planted under the name is removed, never written through.
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR\install.log") i .r1'
  ${If} $1 != -1
    IntOp $1 $1 & ${FILE_ATTRIBUTE_REPARSE_POINT}
    ${If} $1 != 0
      Delete "$INSTDIR\install.log"
    ${EndIf}
  ${EndIf}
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

; Gives up: says why (in the log when $2 is 1, a window unless silent or
; passive), sets the exit code $1 and restarts an updated shell.
Function GiveUp
  SetErrorLevel $1
  DetailPrint $0
  ${If} $2 == 1
    Call AppendInstallLog
  ${EndIf}
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
    MessageBox MB_OK|MB_ICONSTOP $0
  ${EndIf}
  Call RestartShellAfterGivingUp
  Quit
FunctionEnd

; A link (junction, symbolic link, mount point) as the install folder would
; put the program wherever it points, and an uninstall would follow it.
Function RefuseLinkedFolder
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR") i .r0'
  ${If} $0 != -1
    IntOp $0 $0 & ${FILE_ATTRIBUTE_REPARSE_POINT}
    ${If} $0 != 0
      StrCpy $0 "$INSTDIR is a link to another folder (a junction or symbolic link). Choose a plain folder to install ${PRODUCT} into."
      StrCpy $1 4
      StrCpy $2 0
      Call GiveUp
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR") i .r0'
  ${If} $0 != -1
    IntOp $0 $0 & ${FILE_ATTRIBUTE_REPARSE_POINT}
    ${If} $0 != 0
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Replaces the folder's access rules with a protected list: SYSTEM, the
; administrators and this user, full control, inherited by everything in it.
; A folder under C:\ otherwise inherits "Authenticated Users: Modify", and
; anyone could replace the program, plant libraries beside it or edit the
; script it runs.
Function ProtectInstallFolder
  System::Call 'kernel32::GetCurrentProcess() p .r0'
  System::Call 'advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r2'
  StrCpy $5 ""
  ${If} $2 != 0
    System::Alloc 1024
    Pop $3
    System::Call 'advapi32::GetTokenInformation(p r1, i 1, p r3, i 1024, *i .r4) i .r2'
    ${If} $2 != 0
      System::Call '*$3(p .r4)'
      System::Call 'advapi32::ConvertSidToStringSidW(p r4, *p .r6) i .r2'
      ${If} $2 != 0
        System::Call '*$6(&w256 .r5)'
        System::Call 'kernel32::LocalFree(p r6)'
      ${EndIf}
    ${EndIf}
    System::Free $3
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  StrCpy $2 1
  ${If} $5 == ""
    StrCpy $0 "${PRODUCT} could not read which user is installing it, so it cannot protect $INSTDIR: nothing was installed."
    StrCpy $1 5
    Call GiveUp
  ${EndIf}
  StrCpy $7 "${PROTECTED_FOLDER_SDDL}$5)"
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r7, i 1, *p .r1, p 0) i .r2'
  StrCpy $6 1
  ${If} $2 != 0
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r2, *p .r3, *i .r4) i .r0'
    ${If} $0 != 0
      System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i ${SE_FILE_OBJECT}, i ${PROTECTED_DACL_INFORMATION}, p 0, p 0, p r3, p 0) i .r6'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  ${If} $6 != 0
    StrCpy $0 "${PRODUCT} could not set the access rules of $INSTDIR (error $6), so others might change its program: nothing was installed."
    StrCpy $1 5
    StrCpy $2 0
    Call GiveUp
  ${EndIf}
FunctionEnd

; An update never installs an older version over a newer one: a release host
; could otherwise roll every copy back to an old, validly signed installer.
Function RefuseDowngrade
  ${If} $Update != 1
    Return
  ${EndIf}
  ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $3 == ""
    Return
  ${EndIf}
  ${VersionCompare} "$3" "${VERSION}" $4
  ${If} $4 == 1
    StrCpy $0 "${PRODUCT} $3 is installed; this update would install the older ${VERSION}, so nothing was changed."
    StrCpy $1 3
    StrCpy $2 1
    Call GiveUp
  ${EndIf}
FunctionEnd

; Gives the shortcut $0 the shell's taskbar name (System.AppUserModel.ID).
; A process that names itself is grouped with, and pinned as, only the
; shortcuts that carry the same name; NSIS's CreateShortcut cannot set it, so
; the shortcut is opened again through the shell's link object. A failure
; leaves a working shortcut that the taskbar shows apart from the running
; shell: it is logged, and the install goes on.
Function NameShortcutForTaskbar
  StrCpy $5 $0
  StrCpy $6 ""
  StrCpy $1 0
  StrCpy $2 0
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IPersistFile} r1 .r0
  ${If} $1 P= 0
    StrCpy $6 "the shell's link object could not be made"
    Goto taskbar_name_done
  ${EndIf}
  ${IPersistFile::Load} $1 '("$5",${STGM_READWRITE}).r0'
  ${If} $0 != 0
    StrCpy $6 "the shortcut could not be read"
    Goto taskbar_name_done
  ${EndIf}
  ${IUnknown::QueryInterface} $1 '("${IID_IPropertyStore}",.r2).r0'
  ${If} $2 P= 0
    StrCpy $6 "the shortcut has no property store"
    Goto taskbar_name_done
  ${EndIf}
  ; The name in a buffer of its own; the taskbar's names are at most 128
  ; characters (identity.h checks it).
  System::Call '*(&w129 "${APP_USER_MODEL_ID}")p.r3'
  System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r4'
  System::Call '*(&i2 ${VT_LPWSTR},&i6,p r3,&i8)p.r7'
  ${IPropertyStore::SetValue} $2 '(r4,r7).r0'
  ${If} $0 = 0
    ${IPropertyStore::Commit} $2 '.r0'
  ${EndIf}
  System::Free $7
  System::Free $4
  System::Free $3
  ${If} $0 != 0
    StrCpy $6 "its property could not be set"
    Goto taskbar_name_done
  ${EndIf}
  ${IPersistFile::Save} $1 '("$5",1).r0'
  ${If} $0 != 0
    StrCpy $6 "the shortcut could not be saved"
  ${EndIf}
  taskbar_name_done:
  ${If} $2 P<> 0
    ${IUnknown::Release} $2 ""
  ${EndIf}
  ${If} $1 P<> 0
    ${IUnknown::Release} $1 ""
  ${EndIf}
  ${If} $6 != ""
    IntFmt $0 "0x%08X" $0
    StrCpy $0 "The shortcut $5 could not be given ${PRODUCT}'s taskbar name ${APP_USER_MODEL_ID}: $6 (HRESULT $0). The taskbar may show the running ${PRODUCT} apart from it."
    DetailPrint $0
    Call AppendInstallLog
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
  Call RefuseDowngrade

  Call RefuseLinkedFolder
  CreateDirectory "$INSTDIR"
  ; Checked again: the name may have been taken by a link meanwhile.
  Call RefuseLinkedFolder
  Call ProtectInstallFolder
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${PAYLOAD}\orvex.exe"
  File "${PAYLOAD}\WebView2Loader.dll"
  File "${PAYLOAD}\WebView2Loader-LICENSE.txt"
  SetOutPath "$INSTDIR\windows"
  File "${PAYLOAD}\windows\orvex-bootstrap.ps1"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvex.exe" "" "$INSTDIR\orvex.exe" 0
  ${If} ${Errors}
    StrCpy $0 "The Start-menu shortcut $SMPROGRAMS\${PRODUCT}.lnk could not be made; start ${PRODUCT} from $INSTDIR\orvex.exe."
    DetailPrint $0
    Call AppendInstallLog
  ${Else}
    StrCpy $0 "$SMPROGRAMS\${PRODUCT}.lnk"
    Call NameShortcutForTaskbar
  ${EndIf}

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
  ; The sign-in entry goes, with its approval record, only when it starts
  ; this copy: another copy's entry is the user's own.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\orvex.exe" --autostart'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
  Call un.RemoveLogonTask
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Stays while the web view's data folder is in it.
  RMDir "$INSTDIR"
SectionEnd

; The crash log and display.json (roaming application data) and the web
; view's data (local application data; beside the program in copies that
; kept it there): kept unless asked for.
; The backend's logon task goes with this copy when it runs a program from
; this copy's folder (the setup script registers the backend it finds
; there); a task that runs a program elsewhere is not this copy's and stays.
Function un.RemoveLogonTask
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Query /TN "${BACKEND_TASK}" /V /FO CSV /NH'
  Pop $0
  Pop $1
  ${If} $0 != 0
    Return
  ${EndIf}
  ; Fields are quoted: the program's field starts with the folder.
  ${UnStrStr} $2 $1 '"$INSTDIR\'
  ${If} $2 == ""
    Return
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${BACKEND_TASK}" /F'
  Pop $0
FunctionEnd

; Removes the folder on the stack and everything in it, never through a
; link: a junction or symbolic link (the folder itself or anything in it) is
; removed as a link, and what it points at stays untouched. NSIS's own
; RMDir /r follows junctions.
Function un.RemoveTree
  Exch $R1
  Push $R2
  Push $R3
  Push $R4
  System::Call 'kernel32::GetFileAttributesW(w "$R1") i .R4'
  ${If} $R4 == -1
    Goto done
  ${EndIf}
  IntOp $R3 $R4 & ${FILE_ATTRIBUTE_REPARSE_POINT}
  ${If} $R3 != 0
    IntOp $R3 $R4 & ${FILE_ATTRIBUTE_DIRECTORY}
    ${If} $R3 != 0
      RMDir "$R1"
    ${Else}
      Delete "$R1"
    ${EndIf}
    Goto done
  ${EndIf}
  ClearErrors
  FindFirst $R2 $R3 "$R1\*"
  next_entry:
    ${If} ${Errors}
    ${OrIf} $R3 == ""
      Goto entries_done
    ${EndIf}
    ${If} $R3 != "."
    ${AndIf} $R3 != ".."
      System::Call 'kernel32::GetFileAttributesW(w "$R1\$R3") i .R4'
      IntOp $R4 $R4 & ${FILE_ATTRIBUTE_DIRECTORY}
      ${If} $R4 != 0
        Push "$R1\$R3"
        Call un.RemoveTree
      ${Else}
        Delete "$R1\$R3"
      ${EndIf}
    ${EndIf}
    ClearErrors
    FindNext $R2 $R3
    Goto next_entry
  entries_done:
  FindClose $R2
  RMDir "$R1"
  done:
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

Section /o "un.Your settings, crash log and web data" SectionUserData
  Push "$APPDATA\${IDENTIFIER}"
  Call un.RemoveTree
  Push "$LOCALAPPDATA\${IDENTIFIER}"
  Call un.RemoveTree
  Push "$INSTDIR\orvex.exe.WebView2"
  Call un.RemoveTree
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  Call un.ReadSwitches
  ${If} $PurgeUserData == 1
    SectionSetFlags ${SectionUserData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
