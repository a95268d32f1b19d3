/*
 * Registers fixed GET routes under "/fichiers/" whose answers are all marked as attachments. Most
 * handlers pass a name, a type and a whole body to one helper, which sets the header and the body
 * together. The download that breaks off sets the same header itself, because it streams its body
 * through a content provider.
 */
#include "fichiers.hpp"

#include "telechargements.hpp"

#include <memory>

namespace demo {
namespace {

using httplib::Request;
using httplib::Response;

// A 1 × 1 transparent GIF.
const std::string gif_exemple{"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                              "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                              43};

// The name goes between the quotes unescaped, so it must contain no quote or backslash.
void servir(Response &reponse, const std::string &nom, const std::string &type, const std::string &contenu) {
    reponse.set_header("Content-Disposition", "attachment; filename=\"" + nom + "\"");
    reponse.set_content(contenu, type);
}

} // namespace

void installer_fichiers(httplib::Server &serveur) {
    serveur.Get("/fichiers/facture.PDF", [](const Request &, Response &reponse) {
        servir(reponse, "facture.PDF", "application/pdf", telechargement("exemple.pdf")->contenu);
    });
    serveur.Get("/fichiers/anim.gif",
                [](const Request &, Response &reponse) { servir(reponse, "anim.gif", "image/gif", gif_exemple); });
    serveur.Get("/fichiers/lettre.doc", [](const Request &, Response &reponse) {
        servir(reponse, "lettre.doc", "application/msword", "Lettre de démonstration\n");
    });
    // The address says nothing of the name: only the header gives it.
    serveur.Get("/fichiers/export", [](const Request &, Response &reponse) {
        servir(reponse, "export-2026.csv", "text/csv; charset=utf-8", "nom;montant\nBramolet;42\n");
    });
    // Announces 1 MiB, sends half, then drops the connection.
    serveur.Get("/fichiers/coupe.pdf", [](const Request &, Response &reponse) {
        constexpr std::size_t annonce = 1024 * 1024;
        reponse.set_header("Content-Disposition", "attachment; filename=\"coupe.pdf\"");
        reponse.set_content_provider(annonce, "application/pdf",
                                     [](std::size_t decalage, std::size_t, httplib::DataSink &puits) {
                                         // Each call gets the offset reached so far: eight writes
                                         // of 64 KiB bring it to 524288, half of 1048576, and the
                                         // ninth call returns false, which ends the answer short
                                         // of its announced length.
                                         if (decalage >= annonce / 2) return false;
                                         const std::string morceau(64 * 1024, 'x');
                                         return puits.write(morceau.data(), morceau.size());
                                     });
    });
}

} // namespace demo
