// bramolet-mandataire-essai --port 8446 --cert FILE --key FILE
//
// Answers as a proxy that wants authentication does, with 407 and its
// Proxy-Authenticate headers, but from the end of the TLS connection, where
// the Windows client's tests can meet it under wine. Wine 8 cannot show a
// real proxy's demand: its WinHTTP goes direct with the system's automatic
// proxy settings, and through a named proxy it ignores the status of the
// CONNECT's answer and starts the TLS handshake on it all the same. A 407
// that comes over TLS reaches the client just as a proxy's does on
// Windows, with the proxy as its target.
//
//   /mandataire/seconde?essai=K       407 (Negotiate, NTLM) to the first request of K,
//                                     then 200 and "bienvenue"
//   /mandataire/toujours?essai=K      407 (Negotiate, NTLM), every time
//   /mandataire/mot-de-passe?essai=K  407 (Basic), every time
//   /__journal                        every earlier request, as a JSON array of
//                                     {"chemin", "essai", "autorisation"}: the
//                                     Proxy-Authorization's scheme, never its token
//
// Prints "pret <port>" once it accepts connections; stops on SIGTERM or SIGINT.

#include <httplib.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/socket.h>

namespace {

struct Requete {
    std::string chemin;
    std::string essai;
    std::string autorisation;
};

// Only letters, digits and dashes: what the tests send, and nothing to escape in JSON.
std::string mot(std::string_view texte) {
    std::string propre;
    for (const char c : texte) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            propre += c;
        else
            break;
    }
    return propre;
}

class Journal {
public:
    // How many requests of this path and trial came before, this one counted.
    int noter(Requete requete) {
        std::lock_guard verrou(mutex_);
        requetes_.push_back(requete);
        return ++vues_[requete.chemin + "?" + requete.essai];
    }

    std::string json() {
        std::lock_guard verrou(mutex_);
        std::string texte = "[";
        for (const auto &r : requetes_) {
            if (texte.size() > 1) texte += ",";
            texte += R"({"chemin":")" + r.chemin + R"(","essai":")" + r.essai + R"(","autorisation":")" +
                     r.autorisation + "\"}";
        }
        return texte + "]";
    }

private:
    std::mutex mutex_;
    std::vector<Requete> requetes_;
    std::map<std::string, int> vues_;
};

void demander(httplib::Response &reponse, std::initializer_list<const char *> schemas) {
    reponse.status = 407;
    for (const char *schema : schemas)
        reponse.set_header("Proxy-Authenticate", schema);
    reponse.set_content("authentification requise", "text/plain");
}

std::string option(int argc, char **argv, std::string_view nom) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == nom) return argv[i + 1];
    return {};
}

} // namespace

int main(int argc, char **argv) {
    const std::string port_texte = option(argc, argv, "--port"), certificat = option(argc, argv, "--cert"),
                      cle = option(argc, argv, "--key");
    const int port = std::atoi(port_texte.c_str());
    if (port <= 0 || certificat.empty() || cle.empty()) {
        std::cerr << "usage: bramolet-mandataire-essai --port 8446 --cert FILE --key FILE\n";
        return 2;
    }
    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGTERM);
    sigaddset(&signaux, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signaux, nullptr);

    httplib::SSLServer serveur(certificat.c_str(), cle.c_str());
    if (!serveur.is_valid()) {
        std::cerr << "bramolet-mandataire-essai: unreadable certificate or key\n";
        return 1;
    }
    // Without the library's SO_REUSEPORT, a second one on the port fails to start.
    serveur.set_socket_options([](socket_t prise) {
        const int oui = 1;
        setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    });
    Journal journal;
    const auto noter = [&journal](const httplib::Request &requete) {
        const std::string autorisation = requete.get_header_value("Proxy-Authorization");
        return journal.noter({requete.path, mot(requete.get_param_value("essai")), mot(autorisation)});
    };
    serveur.Get("/mandataire/seconde", [&](const httplib::Request &requete, httplib::Response &reponse) {
        if (noter(requete) == 1) return demander(reponse, {"Negotiate", "NTLM"});
        reponse.set_content("bienvenue", "text/plain");
    });
    serveur.Get("/mandataire/toujours", [&](const httplib::Request &requete, httplib::Response &reponse) {
        noter(requete);
        demander(reponse, {"Negotiate", "NTLM"});
    });
    serveur.Get("/mandataire/mot-de-passe", [&](const httplib::Request &requete, httplib::Response &reponse) {
        noter(requete);
        demander(reponse, {"Basic realm=\"entreprise\""});
    });
    serveur.Get("/__journal", [&journal](const httplib::Request &, httplib::Response &reponse) {
        reponse.set_content(journal.json(), "application/json");
    });
    if (!serveur.bind_to_port("127.0.0.1", port)) {
        std::cerr << "bramolet-mandataire-essai: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    std::jthread ecoute([&serveur] { serveur.listen_after_bind(); });
    std::cout << "pret " << port << std::endl;
    int recu = 0;
    sigwait(&signaux, &recu);
    serveur.stop();
    return 0;
}
