; Kavuro's installer: for the current user alone, without administrator rights, into
; %LOCALAPPDATA%\Programs\Kavuro, with a Start-menu entry and an uninstaller.
; makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<installer> kavuro.nsi
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavuro"

Name "Kavuro ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kavuro"
InstallDirRegKey HKCU "Software\Kavuro" "InstallDir"
Icon "${STAGE}\kavuro.ico"
UninstallIcon "${STAGE}\kavuro.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Kavuro"
VIAddVersionKey /LANG=0 "LegalCopyright" "Kavuro developers"
VIAddVersionKey /LANG=0 "FileDescription" "Kavuro installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section "Kavuro"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\kavuro.exe"
    File "${STAGE}\kavuro-list.exe"
    File "${STAGE}\README.txt"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}\licenses\*.txt"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Kavuro.lnk" "$INSTDIR\kavuro.exe"
    WriteRegStr HKCU "Software\Kavuro" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kavuro"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavuro.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Kavuro.lnk"
    Delete "$INSTDIR\kavuro.exe"
    Delete "$INSTDIR\kavuro-list.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\licenses\*.txt"
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Kavuro"
SectionEnd
