; The Windows installer: both savers where Windows lists screen savers, the tool, and an
; entry in the list of installed programs. Its uninstaller removes all of them and the
; settings of the user who runs it. Built by the Windows build: makensis -DBIN=<programs>
; -DOUTFILE=<installer> -DVERSION=<x.y.z> anigif.nsi
Unicode true
; A 64-bit installer: $SYSDIR is then the System32 that 64-bit Windows lists savers from,
; and it runs where only 64-bit programs do.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "Animated GIF Scene"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\anigif"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\anigif"
!define SETTINGS_KEY "Software\anigif"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetRegView 64
  SetOutPath "$SYSDIR"
  File "${BIN}/anigif-saver.scr"
  File "${BIN}/anigif-gif.scr"
  SetOutPath "$INSTDIR"
  File "${BIN}/anigif.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Animated GIF Scene"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "anigif"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$SYSDIR\anigif-saver.scr"
  Delete "$SYSDIR\anigif-gif.scr"
  Delete "$INSTDIR\anigif.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd
