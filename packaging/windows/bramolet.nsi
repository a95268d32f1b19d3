; The installer of Bramolet for one user: no administrator rights, the
; program and the web engine's loader in the user's own programs folder, the
; Start menu shortcut, the file types it opens, and its uninstaller.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.3.1 -DPROGRAMME=<program .exe>
;            -DCHARGEUR=<WebView2Loader.dll> -DICONE=<icon.ico>
;            -DSORTIE=<installer .exe> bramolet.nsi
;
; Switches, besides NSIS's own /S (silent) and /D=<folder> (last):
;   /P       passive: shows its progress and asks nothing
;   /UPDATE  replaces the installed program where it is
;   /R       starts the program once installed
;   /ARGS …  everything after it is the program's command line for /R
; The program's update hands over with "/P /UPDATE /R /ARGS" followed by its
; own arguments, each quoted.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

; A release signs what it ships (Authenticode): SIGNATAIRE names the command
; that signs one file in place. The uninstaller is signed as makensis writes
; it, before it goes inside, and the installer once it is complete.
!ifdef SIGNATAIRE
  !uninstfinalize '"${SIGNATAIRE}" "%1"'
  !finalize '"${SIGNATAIRE}" "%1"'
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define NOM "Bramolet"
!define FICHIER "bramolet.exe"
; The program loads it from its own folder, under this name.
!define FICHIER_CHARGEUR "WebView2Loader.dll"
!define DESINSTALLEUR "desinstaller.exe"
!define CLASSES "Software\Classes"
!define PROGID "Bramolet.Document"
!define CAPACITES "Software\Bramolet\Capabilities"
!define DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bramolet"
; Where the engine's evergreen runtime records its version ("pv") once
; installed: per machine (either registry view) or for one user. What the
; user is told when it is missing, in the program's own words.
!define MOTEUR_CLE "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define MOTEUR_ABSENT "Bramolet a besoin du moteur Microsoft Edge WebView2, qui n’est pas installé sur cet ordinateur.$\n$\nInstallez-le depuis l’adresse suivante, puis démarrez Bramolet :$\nhttps://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${NOM}"
OutFile "${SORTIE}"
; The user's own programs folder, or where an earlier install put it.
InstallDir "$LOCALAPPDATA\Programs\${NOM}"
InstallDirRegKey HKCU "${DESINSTALLATION}" "InstallLocation"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE PasserSiSansQuestion
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "${NOM}"
VIAddVersionKey /LANG=${LANG_FRENCH} "CompanyName" "${NOM}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation de ${NOM}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "© ${NOM}"

; The file types the program accepts: it is offered for them ("Open with"
; and the default apps settings), and never made their default by itself.
!macro POUR_CHAQUE_EXTENSION MACRO
  !insertmacro ${MACRO} docx
  !insertmacro ${MACRO} doc
  !insertmacro ${MACRO} pdf
  !insertmacro ${MACRO} zip
  !insertmacro ${MACRO} xlsx
  !insertmacro ${MACRO} xlsm
  !insertmacro ${MACRO} xls
  !insertmacro ${MACRO} csv
  !insertmacro ${MACRO} eml
  !insertmacro ${MACRO} msg
  !insertmacro ${MACRO} jpg
  !insertmacro ${MACRO} jpeg
  !insertmacro ${MACRO} png
  !insertmacro ${MACRO} heic
  !insertmacro ${MACRO} webp
  !insertmacro ${MACRO} txt
!macroend

!macro ENREGISTRER_EXTENSION EXT
  WriteRegNone HKCU "${CLASSES}\.${EXT}\OpenWithProgids" "${PROGID}"
  WriteRegStr HKCU "${CLASSES}\Applications\${FICHIER}\SupportedTypes" ".${EXT}" ""
  WriteRegStr HKCU "${CAPACITES}\FileAssociations" ".${EXT}" "${PROGID}"
!macroend

; Only what the installer wrote: the type's key goes only when nothing else is left in it.
!macro OUBLIER_EXTENSION EXT
  DeleteRegValue HKCU "${CLASSES}\.${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${EXT}"
!macroend

Var Passif
Var MiseAJour
Var Relancer
Var Arguments
Var DossierDeDepart

; The position of $R1 in $R0 (case ignored), or -1, in $R2.
Function Position
  StrLen $R3 $R1
  StrLen $R4 $R0
  ${For} $R2 0 $R4
    StrCpy $R5 $R0 $R3 $R2
    ${If} $R5 == $R1
      Return
    ${EndIf}
  ${Next}
  StrCpy $R2 -1
FunctionEnd

Function .onInit
  ; The folder the installer was started from: the program's, whose
  ; arguments may be relative to it.
  System::Call 'kernel32::GetCurrentDirectoryW(i ${NSIS_MAX_STRLEN}, w .r0)'
  StrCpy $DossierDeDepart $0

  ; Everything from /ARGS on is the program's: cut it off before reading the
  ; switches, so that an argument such as /Rapport is never taken for /R.
  ${GetParameters} $0
  StrCpy $R0 " $0 "
  StrCpy $R1 " /ARGS "
  Call Position
  ${If} $R2 >= 0
    StrLen $R4 $R0
    IntOp $R3 $R2 + 7
    IntOp $R4 $R4 - $R3
    IntOp $R4 $R4 - 1
    ${If} $R4 > 0
      StrCpy $Arguments $R0 $R4 $R3
    ${EndIf}
    StrCpy $R0 $R0 $R2
    StrCpy $R0 "$R0 "
  ${EndIf}

  ; Whole switches only, in what is left.
  StrCpy $R1 " /P "
  Call Position
  ${If} $R2 >= 0
    StrCpy $Passif 1
  ${EndIf}
  StrCpy $R1 " /UPDATE "
  Call Position
  ${If} $R2 >= 0
    StrCpy $MiseAJour 1
  ${EndIf}
  StrCpy $R1 " /R "
  Call Position
  ${If} $R2 >= 0
    StrCpy $Relancer 1
  ${EndIf}
FunctionEnd

; The folder question is for a first, interactive install only.
Function PasserSiSansQuestion
  ${If} $Passif == 1
  ${OrIf} $MiseAJour == 1
    Abort
  ${EndIf}
FunctionEnd

; The program being replaced has just been asked to end: its file stays
; locked until it has. Thirty seconds at most.
Function AttendreFinDuProgramme
  ${For} $R0 1 300
    ${IfNot} ${FileExists} "$INSTDIR\${FICHIER}"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $R1 "$INSTDIR\${FICHIER}" a
    ${IfNot} ${Errors}
      FileClose $R1
      Return
    ${EndIf}
    Sleep 100
  ${Next}
FunctionEnd

; $R0 becomes 1 when the value at ROOT, in the registry VIEW, names a
; version of the runtime: neither missing, empty nor 0.0.0.0, which the
; runtime's own documentation counts as not installed.
!macro VERSION_DU_MOTEUR VIEW ROOT
  ${If} $R0 != 1
    SetRegView ${VIEW}
    ReadRegStr $R1 ${ROOT} "${MOTEUR_CLE}" "pv"
    ${If} $R1 != ""
    ${AndIf} $R1 != "0.0.0.0"
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
!macroend

; The program needs the engine's runtime, which it does not carry: a user
; who installs it by hand is told where to get it, and the install goes on.
; A passive install (/P, the one an update runs) and a silent one (/S) show
; no box and never wait on one: nobody may be there to answer, and the
; program itself says the same at its start while the runtime is missing.
; /P is this script's own switch, so it is looked at here; under /S, NSIS
; passes the box by itself as if OK had been pressed (/SD IDOK).
Function AvertirSiMoteurAbsent
  ${If} $Passif == 1
    Return
  ${EndIf}
  StrCpy $R0 0
  !insertmacro VERSION_DU_MOTEUR 64 HKLM
  !insertmacro VERSION_DU_MOTEUR 32 HKLM
  !insertmacro VERSION_DU_MOTEUR 64 HKCU
  SetRegView default
  ${If} $R0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "${MOTEUR_ABSENT}" /SD IDOK
  ${EndIf}
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  ${If} $MiseAJour == 1
    Call AttendreFinDuProgramme
  ${EndIf}
  File "/oname=${FICHIER}" "${PROGRAMME}"
  File "/oname=${FICHIER_CHARGEUR}" "${CHARGEUR}"
  WriteUninstaller "$INSTDIR\${DESINSTALLEUR}"
  CreateShortcut "$SMPROGRAMS\${NOM}.lnk" "$INSTDIR\${FICHIER}"

  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Document pour ${NOM}"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\${FICHIER}",0'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\${FICHIER}" "%1"'
  WriteRegStr HKCU "${CLASSES}\Applications\${FICHIER}" "FriendlyAppName" "${NOM}"
  WriteRegStr HKCU "${CLASSES}\Applications\${FICHIER}\shell\open\command" "" '"$INSTDIR\${FICHIER}" "%1"'
  WriteRegStr HKCU "${CAPACITES}" "ApplicationName" "${NOM}"
  WriteRegStr HKCU "${CAPACITES}" "ApplicationDescription" "${NOM} pour Windows et Mac"
  WriteRegStr HKCU "Software\RegisteredApplications" "${NOM}" "${CAPACITES}"
  !insertmacro POUR_CHAQUE_EXTENSION ENREGISTRER_EXTENSION

  WriteRegStr HKCU "${DESINSTALLATION}" "DisplayName" "${NOM}"
  WriteRegStr HKCU "${DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${DESINSTALLATION}" "Publisher" "${NOM}"
  WriteRegStr HKCU "${DESINSTALLATION}" "DisplayIcon" '"$INSTDIR\${FICHIER}",0'
  WriteRegStr HKCU "${DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${DESINSTALLATION}" "UninstallString" '"$INSTDIR\${DESINSTALLEUR}"'
  WriteRegStr HKCU "${DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\${DESINSTALLEUR}" /S'
  WriteRegDWORD HKCU "${DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${DESINSTALLATION}" "NoRepair" 1
  ; What the list of installed programs and IT's inventories show: the size
  ; on disk in KiB, where the product lives, and the version as numbers.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${DESINSTALLATION}" "EstimatedSize" $0
  WriteRegStr HKCU "${DESINSTALLATION}" "URLInfoAbout" "${SITE}"
  WriteRegDWORD HKCU "${DESINSTALLATION}" "VersionMajor" ${VERSION_MAJEURE}
  WriteRegDWORD HKCU "${DESINSTALLATION}" "VersionMinor" ${VERSION_MINEURE}

  ; SHCNE_ASSOCCHANGED: the shell reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ; Last, so that the install is whole whatever the user does with the box.
  Call AvertirSiMoteurAbsent
  ${If} $Passif == 1
    SetAutoClose true
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $Relancer == 1
    ; Started from the folder the update came from, where its arguments lead.
    ${If} ${FileExists} "$DossierDeDepart\*.*"
      SetOutPath "$DossierDeDepart"
    ${EndIf}
    Exec '"$INSTDIR\${FICHIER}" $Arguments'
  ${EndIf}
FunctionEnd

Section Uninstall
  Delete "$INSTDIR\${FICHIER}"
  Delete "$INSTDIR\${FICHIER_CHARGEUR}"
  Delete "$INSTDIR\${DESINSTALLEUR}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NOM}.lnk"

  !insertmacro POUR_CHAQUE_EXTENSION OUBLIER_EXTENSION
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegKey HKCU "${CLASSES}\Applications\${FICHIER}"
  DeleteRegValue HKCU "Software\RegisteredApplications" "${NOM}"
  DeleteRegKey /ifempty HKCU "Software\RegisteredApplications"
  DeleteRegKey HKCU "${CAPACITES}"
  DeleteRegKey /ifempty HKCU "Software\Bramolet"
  DeleteRegKey HKCU "${DESINSTALLATION}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
