; Kavuro's installer, after NSIS's own per-user example (Examples/install-per-user.nsi):
; for the current user alone, without administrator rights, into the user's programs
; folder (%LOCALAPPDATA%\Programs\Kavuro), with a Start-menu entry, an uninstaller and
; the uninstall entry Windows lists under the fixed name Kavuro. A newer version installs
; over an older one in the folder that one chose. Its pages speak Chinese (English on an
; English Windows), with Kavuro's icon and pictures.
; makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DIMAGES=<folder with the
;          pictures> -DLICENCES=<licences.nsh> -DOUTFILE=<installer> kavuro.nsi
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user  ; no elevation: HKCU and the user's own folders only

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavuro"
!define PUBLISHER "Kavuro developers"

Name "Kavuro"
BrandingText "Kavuro ${VERSION}"
OutFile "${OUTFILE}"
; No default here, so that /D= and the folder of an installed version are found.
InstallDir ""
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "UninstallString"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Kavuro"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Kavuro installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!include "FileFunc.nsh"
!include "Integration.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "WinCore.nsh"
!include "${LICENCES}"

!define MUI_ICON "${STAGE}\kavuro.ico"
!define MUI_UNICON "${STAGE}\kavuro.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${IMAGES}\welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${IMAGES}\welcome.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${IMAGES}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${IMAGES}\header.bmp"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kavuro.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunKavuro)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
LangString RunKavuro ${LANG_SIMPCHINESE} "运行 Kavuro"
LangString RunKavuro ${LANG_ENGLISH} "Run Kavuro"
LangString CannotDelete ${LANG_SIMPCHINESE} "无法删除 $\"$R9$\"：请先关闭 Kavuro。"
LangString CannotDelete ${LANG_ENGLISH} "Cannot delete $\"$R9$\": close Kavuro first."

Function .onInit
    SetShellVarContext current
    ${If} $INSTDIR == ""  ; neither /D= nor an installed version
        GetKnownFolderPath $INSTDIR ${FOLDERID_UserProgramFiles}  ; Windows 7 and later
        ${If} $INSTDIR == ""
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
        ${EndIf}
        StrCpy $INSTDIR "$INSTDIR\Kavuro"
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Kavuro"
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${STAGE}\kavuro.exe"
    File "${STAGE}\kavuro-list.exe"
    File "${STAGE}\README.txt"
    SetOutPath "$INSTDIR\licenses"
    !insertmacro InstallLicences
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut /NoWorkingDir "$SMPROGRAMS\Kavuro.lnk" "$INSTDIR\kavuro.exe"

    ; Where versions before this one kept the folder.
    DeleteRegKey HKCU "Software\Kavuro"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kavuro"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavuro.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A file of the program's that cannot go (a kavuro.exe still running) is named, and the
; user may try again.
!macro DeleteOrAskAgain path
    StrCpy $R9 "${path}"
    ClearErrors
    Delete "${path}"
    IfErrors 0 +3
        MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$(CannotDelete)" IDRETRY -3
        Abort
!macroend

; Only what the installer put there goes: lists and songs the user saved in the folder
; stay, and so does the folder then.
Section "Uninstall"
    !insertmacro DeleteOrAskAgain "$INSTDIR\kavuro.exe"
    !insertmacro DeleteOrAskAgain "$INSTDIR\kavuro-list.exe"
    Delete "$INSTDIR\README.txt"
    !insertmacro UninstallLicences
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ${UnpinShortcut} "$SMPROGRAMS\Kavuro.lnk"
    Delete "$SMPROGRAMS\Kavuro.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Kavuro"
SectionEnd
