; The Quorvel installer: the program into Program Files, an entry in the Start menu for every
; user, an entry in the list of installed programs, and an uninstaller that takes all of it away
; again. Made on the build machine with makensis (see Packages.cmake for the defines).
; Silent use: setup.exe /S [/D=folder], uninstall.exe /S.
; A 64-bit installer for a 64-bit program (it also runs where no 32-bit layer is installed).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "x64.nsh"
!include "FileFunc.nsh"

!define NAME "Quorvel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"
!define PUBLISHER "The Quorvel developers"
!define URL "https://quorvel.org/"
; Every window of the program is of this class, and each of them ends the program as "Exit" does
; when it gets this registered message (platform/ui/win32/Win32Windows.cpp).
!define WINDOW_CLASS "QuorvelWindow"
!define EXIT_REQUEST "QuorvelExitRequest"
; How long a running copy is given to end (tenths of a second).
!define END_WAIT 150

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails nevershow
ManifestDPIAware true
ManifestSupportedOS Win7 Win8 Win8.1 Win10

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "FileDescription" "${NAME} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 the Quorvel developers"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${NAME} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; A running copy holds quorvel.exe open: the file could be neither replaced nor removed. Each
; copy in this session is asked to end as "Exit" does (it writes its history) and waited for, then
; the file must be free. A copy that does not end (hung, another user's, a box it waits on) is
; said to the user, who may end it and retry; a silent run ends with status 2, nothing changed.
!macro END_RUNNING_PROGRAM un
Function ${un}EndRunningProgram
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  retry:
  System::Call 'user32::RegisterWindowMessageW(w "${EXIT_REQUEST}") i .r1'
  StrCpy $3 0  ; tenths of a second waited
  StrCpy $5 0  ; the window last asked
  next:
    FindWindow $0 "${WINDOW_CLASS}"
    StrCmp $0 0 windows_gone
    StrCmp $0 $5 wait
    StrCpy $5 $0
    DetailPrint "Ending the running ${NAME}"
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r2)'
    ; SYNCHRONIZE: the handle is waited on until the process has ended.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r4'
    System::Call 'user32::PostMessageW(p r0, i r1, p 0, p 0)'
    StrCmp $4 0 wait
    IntOp $2 ${END_WAIT} - $3
    IntOp $2 $2 * 100
    System::Call 'kernel32::GetTickCount() i .r0'
    System::Call 'kernel32::WaitForSingleObject(p r4, i r2) i .r2'
    System::Call 'kernel32::CloseHandle(p r4)'
    System::Call 'kernel32::GetTickCount() i .r4'
    IntOp $0 $4 - $0
    IntOp $0 $0 / 100
    IntOp $3 $3 + $0
    StrCmp $2 0 next wait  ; WAIT_OBJECT_0: that copy has ended
  windows_gone:
    ; The file stays in use a moment after the last window went, and a copy of another user's
    ; session has no window here.
    IfFileExists "$INSTDIR\quorvel.exe" 0 done
    ClearErrors
    FileOpen $0 "$INSTDIR\quorvel.exe" a
    IfErrors wait
    FileClose $0
    Goto done
  wait:
    IntCmp $3 ${END_WAIT} cannot 0 cannot
    Sleep 100
    IntOp $3 $3 + 1
    Goto next
  cannot:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${NAME} is running and did not end when asked.$\r$\n$\r$\nEnd it (Exit in the menu of its icon), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
    SetErrorLevel 2
    Quit
  done:
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_PROGRAM ""
!insertmacro END_RUNNING_PROGRAM "un."

Section "Quorvel"
  Call EndRunningProgram
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=quorvel.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program writes its history file into the folder it starts in; Program Files is not
  ; writable for a user, so the entry starts it in the user's own folder, as the command prompt's does.
  StrCpy $OUTDIR "%HOMEDRIVE%%HOMEPATH%"
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${URL}"
  ; In KiB, what the folder holds.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Call un.EndRunningProgram
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
