; The installer of Bramolet for one user: no administrator rights, the
; program and the web engine's loader in the user's own programs folder, the
; Start menu shortcut, the file types it opens, and its uninstaller.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.3.1 -DPROGRAMME=<program .exe>
;            -DCHARGEUR=<WebView2Loader.dll> -DICONE=<icon.ico>
;            -DIDENTIFIANT=<the build's identifier> -DSORTIE=<installer .exe>
;            bramolet.nsi
;
; Switches, besides NSIS's own /S (silent) and /D=<folder> (last):
;   /P       passive: shows its progress and asks nothing
;   /UPDATE  replaces the installed program where it is
;   /R       starts the program once installed
;   /ARGS …  everything after it is the program's command line for /R
; The program's update hands over with "/P /UPDATE /R /ARGS" followed by its
; own arguments, each quoted.
;
; Its statuses, and the uninstaller's, besides NSIS's own (0 done, 1 the user
; cancelled, 2 stopped): see STATUT_* below and docs/windows.md.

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

!ifndef IDENTIFIANT
  !error "IDENTIFIANT: the build's identifier (BRAMOLET_IDENTIFIER), which names the program's guard and data folders"
!endif
!if "${IDENTIFIANT}" == ""
  !error "IDENTIFIANT is empty: the uninstaller would remove the whole application data folders"
!endif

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

; The running program's single-instance guard, as the program names it
; (src/platform/single_instance-win32.cpp): its mutex, and its message-only
; window's class and title. Either tells that it runs in this session.
!define GARDE_MUTEX "${IDENTIFIANT}-sim"
!define GARDE_CLASSE "${IDENTIFIANT}-sic"
!define GARDE_TITRE "${IDENTIFIANT}-siw"
; How long an update or a run that nobody watches waits for the program to
; end, in tenths of a second: thirty seconds, for the program that started
; the update to go through its usual exit.
!define ATTENTE_DIXIEMES 300
; The new files go beside the old ones under these names, then each is
; renamed over its old one: an install stopped half way never leaves a
; program file half written.
!define NOUVEAU ".nouveau"

; What the installer and the uninstaller end with, besides NSIS's own.
; Bramolet runs (after the wait, or the user cancelled): nothing changed.
!define STATUT_OUVERT 10
; A file could not be written, replaced or removed: the installer leaves the
; uninstaller, the shortcut, the file types and the entry as they were; the
; uninstaller keeps them, and its own file, for a run once the file is free.
!define STATUT_FICHIERS 11
; A per-user install started as SYSTEM: nothing installed.
!define STATUT_SYSTEME 12
; The user asked for their data to go, and some of it stayed.
!define STATUT_DONNEES 13
; The environment variable through which an update that failed tells the
; program it starts again (/R) what went wrong: the status above.
!define VARIABLE_ECHEC "BRAMOLET_ECHEC_INSTALLATION"
; The account that a per-user install refuses to run as: SYSTEM, which a
; deployment in the device's context runs installers as. Its SID, which the
; tests replace (wine runs nothing as SYSTEM).
!ifndef SID_SYSTEME
  !define SID_SYSTEME "S-1-5-18"
!endif

; What the user is told, in the program's own words.
!define OUVERT_INSTALLATION "Bramolet est ouvert. Fermez Bramolet, puis cliquez sur Réessayer pour continuer l’installation."
!define OUVERT_DESINSTALLATION "Bramolet est ouvert. Fermez Bramolet, puis cliquez sur Réessayer pour continuer la désinstallation."
!define FICHIERS_NON_ECRITS "L’installation de Bramolet n’a pas pu écrire ses fichiers dans ce dossier :$\n$INSTDIR$\n$\nUn autre programme les utilise peut-être, ou le dossier est protégé. Fermez Bramolet, puis recommencez l’installation."
!define FICHIERS_NON_SUPPRIMES "La désinstallation de Bramolet n’a pas pu supprimer ses fichiers de ce dossier :$\n$INSTDIR$\n$\nUn autre programme les utilise peut-être. Bramolet reste installé : fermez Bramolet, puis recommencez la désinstallation."
!define COMPTE_SYSTEME "Bramolet s’installe pour un utilisateur, dans son propre profil : il ne peut pas être installé depuis le compte système (SYSTEM).$\n$\nLancez l’installation dans la session de l’utilisateur, sans droits d’administrateur."
!define DONNEES_PROGRAMME "$APPDATA\${IDENTIFIANT}"
!define DONNEES_MOTEUR "$LOCALAPPDATA\${IDENTIFIANT}"
!define DONNEES_QUESTION "Supprimer aussi vos données Bramolet ?$\n$\nVos réglages et les données du site (connexion, cache) sont dans ces dossiers :$\n${DONNEES_PROGRAMME}$\n${DONNEES_MOTEUR}$\n$\nGardées, elles resserviront si vous réinstallez Bramolet."
!define DONNEES_SUPPRIMEES "Vos données Bramolet ont été supprimées."
!define DONNEES_GARDEES "Vos données Bramolet ont été gardées."
!define DONNEES_RESTANTES "Certaines de vos données Bramolet n’ont pas pu être supprimées."

Name "${NOM}"
OutFile "${SORTIE}"
; The user's own programs folder, or where an earlier install put it.
InstallDir "$LOCALAPPDATA\Programs\${NOM}"
InstallDirRegKey HKCU "${DESINSTALLATION}" "InstallLocation"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING

; What the uninstaller's last page says of the user's data.
Var DonneesDites

!define MUI_PAGE_CUSTOMFUNCTION_PRE PasserSiSansQuestion
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
; The last page says what became of the user's data.
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$DonneesDites"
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

  ; A per-user install started as SYSTEM (a deployment in the device's
  ; context) would go into SYSTEM's own profile, of use to nobody: refused
  ; before anything is written, in words for whoever sees it (/P asks
  ; nothing, /S shows nothing), and with its status for the tool that ran it.
  Call SousSysteme
  ${If} $R0 = 1
    ${If} $Passif != 1
      MessageBox MB_OK|MB_ICONSTOP "${COMPTE_SYSTEME}" /SD IDOK
    ${EndIf}
    SetErrorLevel ${STATUT_SYSTEME}
    Quit
  ${EndIf}
FunctionEnd

; $R0 becomes 1 when this process's token holds SID_SYSTEME, as SYSTEM's does.
Function SousSysteme
  StrCpy $R0 0
  System::Call 'advapi32::ConvertStringSidToSidW(w "${SID_SYSTEME}", *p .R1) i .R2'
  ${If} $R2 != 0
    System::Call 'advapi32::CheckTokenMembership(p 0, p R1, *i .R3) i .R2'
    ${If} $R2 != 0
      StrCpy $R0 $R3
    ${EndIf}
    System::Call 'kernel32::LocalFree(p R1)'
  ${EndIf}
FunctionEnd

; The folder question is for a first, interactive install only.
Function PasserSiSansQuestion
  ${If} $Passif == 1
  ${OrIf} $MiseAJour == 1
    Abort
  ${EndIf}
FunctionEnd

; $R0 becomes 1 while Bramolet runs: its guard's mutex or window is there
; (an instance in this session, even one still ending), or its file cannot
; be opened for writing (an instance in any session, or a program reading
; it, an antivirus). The installer's and the uninstaller's.
!macro FONCTION_PROGRAMME_OUVERT UN
  Function ${UN}ProgrammeOuvert
    StrCpy $R0 0
    ; A mutex that this user may not open exists all the same (ERROR_ACCESS_DENIED).
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${GARDE_MUTEX}") p .R1 ?e'
    Pop $R2
    ${If} $R1 != 0
      System::Call 'kernel32::CloseHandle(p R1)'
      StrCpy $R0 1
    ${ElseIf} $R2 = 5
      StrCpy $R0 1
    ${EndIf}
    ; Message-only windows are found under HWND_MESSAGE alone.
    System::Call 'user32::FindWindowExW(p -3, p 0, w "${GARDE_CLASSE}", w "${GARDE_TITRE}") p .R1'
    ${If} $R1 != 0
      StrCpy $R0 1
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${FICHIER}"
      ClearErrors
      FileOpen $R1 "$INSTDIR\${FICHIER}" a
      ${If} ${Errors}
        StrCpy $R0 1
      ${Else}
        FileClose $R1
      ${EndIf}
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro FONCTION_PROGRAMME_OUVERT ""
!insertmacro FONCTION_PROGRAMME_OUVERT "un."

; Bramolet must not run while its files are replaced. An update, whose
; program has just been asked to end, and a run that nobody watches wait for
; it (ATTENTE_DIXIEMES); a user is asked to close it, as often as needed.
; $R0 is 1 when it still runs, and nothing is to change.
Function AssurerProgrammeFerme
  ${If} $MiseAJour == 1
  ${OrIf} $Passif == 1
  ${OrIf} ${Silent}
    ${For} $R3 1 ${ATTENTE_DIXIEMES}
      Call ProgrammeOuvert
      ${If} $R0 = 0
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
  ${Else}
    Call ProgrammeOuvert
  ${EndIf}
  ${DoWhile} $R0 = 1
    ${If} $Passif == 1
    ${OrIf} ${Silent}
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${OUVERT_INSTALLATION}" IDRETRY encore
    Return
    encore:
    Call ProgrammeOuvert
  ${Loop}
FunctionEnd

; Starts the installed program with the arguments after /ARGS, from the
; folder that the installer was started in, where those arguments lead.
Function Relancer
  ${If} ${FileExists} "$DossierDeDepart\*.*"
    SetOutPath "$DossierDeDepart"
  ${EndIf}
  Exec '"$INSTDIR\${FICHIER}" $Arguments'
FunctionEnd

; Ends the install with the status $R9 and writes nothing more: the new
; files laid beside the old ones go, a user is told $R8 (when there is
; something to tell), and with /R the program left in place starts again,
; told the status through VARIABLE_ECHEC, to say so in its own words.
Function Echouer
  Delete "$INSTDIR\${FICHIER}${NOUVEAU}"
  Delete "$INSTDIR\${FICHIER_CHARGEUR}${NOUVEAU}"
  ; Out of the folder, so that a first install leaves no empty one behind.
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
  ${If} $R8 != ""
  ${AndIf} $Passif != 1
  ${AndIfNot} ${Silent}
    MessageBox MB_OK|MB_ICONSTOP "$R8"
  ${EndIf}
  SetErrorLevel $R9
  ${If} $Relancer == 1
  ${AndIf} ${FileExists} "$INSTDIR\${FICHIER}"
    System::Call 'kernel32::SetEnvironmentVariableW(w "${VARIABLE_ECHEC}", w "$R9")'
    Call Relancer
  ${EndIf}
  Quit
FunctionEnd

!macro ECHEC STATUT TEXTE
  StrCpy $R9 ${STATUT}
  StrCpy $R8 "${TEXTE}"
  Call Echouer
!macroend

; NAME's new file in place of the old one, in one rename over it, which
; fails while the old one is in use (MOVEFILE_REPLACE_EXISTING, on disk when
; it returns: MOVEFILE_WRITE_THROUGH). The new file has the folder's rights,
; as at the first install.
!macro REMPLACER NAME
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}${NOUVEAU}", w "$INSTDIR\${NAME}", i 9) i .R0'
  ${If} $R0 = 0
    !insertmacro ECHEC ${STATUT_FICHIERS} "${FICHIERS_NON_ECRITS}"
  ${EndIf}
!macroend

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
  ; A file that cannot be written sets the error flag, and the install
  ; stops: never the system's question (Abandonner, Recommencer, Ignorer),
  ; which /P must not ask and /S answers with Ignorer.
  SetOverwrite try
  ClearErrors
  File "/oname=${FICHIER}${NOUVEAU}" "${PROGRAMME}"
  File "/oname=${FICHIER_CHARGEUR}${NOUVEAU}" "${CHARGEUR}"
  ${If} ${Errors}
    !insertmacro ECHEC ${STATUT_FICHIERS} "${FICHIERS_NON_ECRITS}"
  ${EndIf}
  Call AssurerProgrammeFerme
  ${If} $R0 = 1
    !insertmacro ECHEC ${STATUT_OUVERT} ""
  ${EndIf}
  ; The loader first, the program last: a failure on the program, the file
  ; that a program still running holds, leaves the old one in place.
  !insertmacro REMPLACER "${FICHIER_CHARGEUR}"
  !insertmacro REMPLACER "${FICHIER}"
  ; Only once the program is in place: the entry's version and the
  ; uninstaller are the new program's.
  ClearErrors
  WriteUninstaller "$INSTDIR\${DESINSTALLEUR}"
  ${If} ${Errors}
    !insertmacro ECHEC ${STATUT_FICHIERS} "${FICHIERS_NON_ECRITS}"
  ${EndIf}
  SetOverwrite on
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
  ; The uninstaller runs where it lies ("_?=", last and unquoted, NSIS's
  ; rule), so that whoever starts it, the list of installed programs or
  ; IT's tools, gets its status; started without it, it hands over to a
  ; copy of itself and ends at once with 0.
  WriteRegStr HKCU "${DESINSTALLATION}" "UninstallString" '"$INSTDIR\${DESINSTALLEUR}" _?=$INSTDIR'
  WriteRegStr HKCU "${DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\${DESINSTALLEUR}" /S _?=$INSTDIR'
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
    Call Relancer
  ${EndIf}
FunctionEnd

; A copy of the uninstaller (un.EffacerDesinstalleur) started with
; /EFFACER removes the uninstaller's file and the install folder once the
; uninstaller has ended, and nothing else.
Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/EFFACER" $R1
  ${IfNot} ${Errors}
    SetOutPath "$TEMP"
    ${For} $R2 1 ${ATTENTE_DIXIEMES}
      Delete "$INSTDIR\${DESINSTALLEUR}"
      ${IfNot} ${FileExists} "$INSTDIR\${DESINSTALLEUR}"
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
    RMDir "$INSTDIR"
    Quit
  ${EndIf}
FunctionEnd

; A user is asked to close Bramolet, as often as needed; a silent uninstall
; refuses at once. $R0 is 1 when it still runs, and nothing is to go.
Function un.AssurerProgrammeFerme
  Call un.ProgrammeOuvert
  ${DoWhile} $R0 = 1
    ${If} ${Silent}
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${OUVERT_DESINSTALLATION}" IDRETRY encore
    Return
    encore:
    Call un.ProgrammeOuvert
  ${Loop}
FunctionEnd

; The user's data goes only when they say so: a silent uninstall (IT's, a
; script's) keeps it, nobody having been asked. The last page says which.
Function un.DonneesDeLUtilisateur
  StrCpy $DonneesDites "${DONNEES_GARDEES}"
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${DONNEES_QUESTION}" /SD IDNO IDYES supprimer
  DetailPrint "$DonneesDites"
  DetailPrint "${DONNEES_PROGRAMME}"
  DetailPrint "${DONNEES_MOTEUR}"
  Return
  supprimer:
  RMDir /r "${DONNEES_PROGRAMME}"
  RMDir /r "${DONNEES_MOTEUR}"
  ${If} ${FileExists} "${DONNEES_PROGRAMME}\*.*"
  ${OrIf} ${FileExists} "${DONNEES_MOTEUR}\*.*"
    StrCpy $DonneesDites "${DONNEES_RESTANTES}"
    SetErrorLevel ${STATUT_DONNEES}
  ${Else}
    StrCpy $DonneesDites "${DONNEES_SUPPRIMEES}"
  ${EndIf}
  DetailPrint "$DonneesDites"
FunctionEnd

; Run from the install folder (as the entry starts it), the uninstaller
; cannot remove its own file while it runs: a copy of it in the temporary
; folder does that, and removes the folder, once this one has ended.
; Started any other way it runs from such a copy already (NSIS's own), and
; removes them itself.
Function un.EffacerDesinstalleur
  Delete "$INSTDIR\${DESINSTALLEUR}"
  SetOutPath "$TEMP"
  ${IfNot} ${FileExists} "$INSTDIR\${DESINSTALLEUR}"
    RMDir "$INSTDIR"
    Return
  ${EndIf}
  GetTempFileName $R0
  System::Call 'kernel32::CopyFileW(w "$EXEPATH", w R0, i 0) i .R1'
  ${If} $R1 != 0
    Exec '"$R0" /EFFACER _?=$INSTDIR'
  ${EndIf}
FunctionEnd

Section Uninstall
  ; Nothing goes while Bramolet runs: its files would stay, and the rest
  ; would go all the same.
  Call un.AssurerProgrammeFerme
  ${If} $R0 = 1
    SetErrorLevel ${STATUT_OUVERT}
    Quit
  ${EndIf}
  ; The program's files first, the rest only once they have gone: the entry
  ; stays as long as there is something to uninstall, and so does the
  ; uninstaller.
  Delete "$INSTDIR\${FICHIER}"
  ${IfNot} ${FileExists} "$INSTDIR\${FICHIER}"
    Delete "$INSTDIR\${FICHIER_CHARGEUR}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${FICHIER}"
  ${OrIf} ${FileExists} "$INSTDIR\${FICHIER_CHARGEUR}"
    MessageBox MB_OK|MB_ICONSTOP "${FICHIERS_NON_SUPPRIMES}" /SD IDOK
    SetErrorLevel ${STATUT_FICHIERS}
    Quit
  ${EndIf}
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
  Call un.DonneesDeLUtilisateur
SectionEnd

; Once the last page is closed: the uninstaller's own file and the folder.
Function un.onUninstSuccess
  Call un.EffacerDesinstalleur
FunctionEnd
