; The Windows installer. scripts/package defines VERSION, ICON, OUTFILE, FILES
; (the File commands for the program's folder) and UNFILES (the matching
; Delete and RMDir commands).
;
; Installs for the current user into %LOCALAPPDATA%\Programs\Lantora, no
; administrator rights needed; run elevated (and without /CurrentUser), it
; installs for all users into Program Files. /S installs and uninstalls
; silently. The uninstaller removes what was installed and nothing else: the
; settings (config\ beside the program, or under %APPDATA%) and the run log
; stay.

; A 64-bit installer for a 64-bit program (and Wine without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lantora"

Name "Lantora"
BrandingText "Lantora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lantora"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductName" "Lantora"
VIAddVersionKey /LANG=1041 "CompanyName" "Pelmora"
VIAddVersionKey /LANG=1041 "FileDescription" "Lantora セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "© Pelmora"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\lantora.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; For all users only when elevated and not told otherwise.
Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/CurrentUser" $1
    ${If} ${Errors}
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 == "Admin"
            SetShellVarContext all
            StrCpy $INSTDIR "$PROGRAMFILES64\Lantora"
        ${EndIf}
    ${EndIf}
FunctionEnd

; SHCTX is HKLM for all users and HKCU for the current user, as the shell
; folders follow SetShellVarContext.
Section "Lantora"
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Lantora.lnk" "$INSTDIR\lantora.exe"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $1
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Lantora"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Pelmora"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lantora.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller finds out from the registry for whom it was installed.
Function un.onInit
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
    ${EndIf}
FunctionEnd

Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: config\ with the settings keeps the folder.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Lantora.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
