#pragma once
// The window `principale`: its settings, the page globals, its fit to the
// screen and its colours.

#include "platform/app.hpp"

#include <string>
#include <string_view>

namespace bramolet::shell {

inline constexpr platform::Rgba fond_clair{245, 245, 247, 255};
inline constexpr platform::Rgba fond_sombre{0, 0, 0, 255};
inline constexpr platform::Rgba texte_clair{29, 29, 31, 255};
inline constexpr double marge_ecran = 40;

// The platform's name as the page sees it.
[[nodiscard]] std::string_view nom_plateforme();

// The globals every page finds before its own scripts run.
[[nodiscard]] std::string script_initialisation(std::string_view version, std::string_view plateforme,
                                                std::string_view origine_site);

// Shrinks and centres a window that does not fit its screen's work area.
void ajuster_a_l_ecran(platform::NativeWindow &fenetre);

// Black window and web view in a dark theme; nothing otherwise.
void appliquer_fond(platform::Window &fenetre);

// Title-bar colours for the current theme.
void appliquer_couleurs_barre(platform::NativeWindow &fenetre);

// The set-up hook: creates `principale` and everything around it.
[[nodiscard]] platform::Result<void> mise_en_place(platform::App &app);

} // namespace bramolet::shell
