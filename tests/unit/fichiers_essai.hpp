#pragma once
// Files of any size on disk for the tests of the file payload: sparse, in a
// private folder, named in the program's own form of a path.

#include "files/charge_utile.hpp"
#include "platform/downloads.hpp"
#include "platform/utf8.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bramolet::essais {

inline constexpr std::uint64_t MiB = 1024 * 1024;

// Sparse files of any size, on disk.
class Fichiers : public testing::Test {
protected:
    TempDir dossier;
    // The program's form of a path (UTF-8 on Windows) and the system's.
    std::string chemin(const std::string &nom) { return bramolet::platform::utf8_of(chemin_natif(nom)); }
    std::filesystem::path chemin_natif(const std::string &nom) {
        return dossier.path() / bramolet::platform::path_from_utf8(nom);
    }
    std::string creer(const std::string &nom, std::uint64_t taille) {
        std::ofstream(chemin_natif(nom)).close();
        std::filesystem::resize_file(chemin_natif(nom), taille);
        return chemin(nom);
    }
    // The record the page finds in a script, read back as JSON.
    static nlohmann::json record(const std::string &script) {
        const auto debut = script.find("})([");
        const auto fin = script.rfind(",[]);");
        return nlohmann::json::parse(script.substr(debut + 3, fin - debut - 3)).at(0);
    }
};

} // namespace bramolet::essais
