#pragma once
// What the site's pages and the shell know of each other, in one place:
// every global, function, path and element that crosses between them. The
// page bridge's own globals (bramoletPont, its DOM events and its private
// world) belong to the platform layer (platform/bridge_scripts.cpp).

#include <string_view>

namespace bramolet::navigation::page {

// Set by the shell in the top frame, at the start of every document.
// { version, plateforme }: the program's version, "linux" or "windows".
inline constexpr std::string_view application = "bramoletApp";
// The same object under the name that the site's first pages read.
inline constexpr std::string_view application_ancienne = "bramoletWindows";
// The site's origin, which the start page probes and then opens.
inline constexpr std::string_view site = "bramoletSite";

// Set by the page.
// Answers a promise of true to let the window close or an update install;
// without it the answer is yes.
inline constexpr std::string_view peut_quitter = "bramoletPeutQuitter";
// (fichiers, refus): receives the files of later launches, [{ nom, base64 }],
// and the texts of those refused; the shell's script waits for it.
inline constexpr std::string_view ouvrir_fichiers = "bramoletOuvrirFichiers";
// The page's own mark that it agreed to quit; the shell sets it back to
// false when the update it agreed to fails.
inline constexpr std::string_view sortie_acceptee = "bramoletSortieAcceptee";

// The page's commands: it navigates there, nothing loads, the shell acts.
inline constexpr std::string_view chemin_quitter = "/__quitter";
inline constexpr std::string_view chemin_mise_a_jour = "/__mise_a_jour";
// The only addresses of the site that open in a window of their own.
inline constexpr std::string_view prefixe_nouvelle_fenetre = "/api/";

// The shell's notice over the page while an update installs.
inline constexpr std::string_view avis_mise_a_jour = "bramolet-mise-a-jour";
// The shell's notice, once, that an update which could not start was put
// back to the previous version; it leaves the page usable, and goes when
// clicked.
inline constexpr std::string_view avis_retour_version = "bramolet-retour-version";

} // namespace bramolet::navigation::page
