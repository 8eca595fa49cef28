; The Windows installer (NSIS): the VST3 into the common VST3 folder, its factory presets into
; the VST3 preset folder for all users, the standalone application and vela-render into Program
; Files, a Start-menu entry for the standalone, and an uninstaller that Windows lists under its
; installed programs. /S installs (and uninstalls) silently.
;
; scripts/build-windows.sh runs it with:
;   makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=installer.exe installer.nsi
; where the folder holds "Vela Reverb.vst3", "VST3 Presets\Tarnwick\Vela Reverb\*.vstpreset",
; "Vela Reverb.exe", vela-render.exe and LICENSE.txt.

; A 64-bit installer, for 64-bit Windows (and Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Vela Reverb"
!define COMPANY "Tarnwick"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
; VST3 hosts look for factory presets that a plug-in's installer put there for every user of the
; machine in %ProgramData%\VST3 Presets\$COMPANY\$PLUGIN-NAME ($APPDATA is %ProgramData% in the
; all-users context, which .onInit sets). Documents\VST3 Presets is each user's own, where hosts
; save the presets the user makes.
!define PRESETS_ROOT "$APPDATA\VST3 Presets"
!define PRESETS_FOLDER "${PRESETS_ROOT}\${COMPANY}\${PRODUCT}"

!include "MUI2.nsh"
!include "x64.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COMPANY}, GNU General Public License version 3"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows."
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    File "${STAGE}\vela-render.exe"
    File "${STAGE}\LICENSE.txt"

    ; A fresh bundle: nothing left over from an older version.
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    SetOutPath "${VST3_FOLDER}"
    File /r "${STAGE}\${PRODUCT}.vst3"

    RMDir /r "${PRESETS_FOLDER}"
    SetOutPath "${PRESETS_FOLDER}"
    File "${STAGE}\VST3 Presets\${COMPANY}\${PRODUCT}\*.vstpreset"

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\vela-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    ; The company's and the presets' own folders go only when nothing else is left in them.
    RMDir /r "${PRESETS_FOLDER}"
    RMDir "${PRESETS_ROOT}\${COMPANY}"
    RMDir "${PRESETS_ROOT}"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
