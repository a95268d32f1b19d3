#pragma once
// The languages that text fields are checked in.

#include <string>
#include <vector>

namespace bramolet::platform {

// `wanted` first, then the user's own languages from the locale names the
// system gives, most preferred first ("fr_FR.UTF-8", "de_DE@euro", "fr",
// "C"): each as "ll" or "ll_CC", without encoding or modifier, once, and
// never the locales that name no language ("C", "POSIX").
[[nodiscard]] std::vector<std::string> spelling_languages(const std::vector<std::string> &wanted,
                                                          const std::vector<std::string> &locale_names);

} // namespace bramolet::platform
