// bramolet-demo-site --port 8443 --cert FILE --key FILE [--bind 127.0.0.1]
//                    [--http-port 8080] [--pages DIR]
//
// Prints "pret <port>" once both listeners accept connections, and stops on
// SIGTERM or SIGINT.
#include "journal.hpp"
#include "options.hpp"
#include "routes.hpp"

#include <csignal>
#include <iostream>
#include <span>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>

namespace {

// Held probes and keep-alive connections each take a worker for a while.
constexpr std::size_t taille_pool = 64;

sigset_t signaux_d_arret() {
    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGTERM);
    sigaddset(&signaux, SIGINT);
    return signaux;
}

void preparer(httplib::Server &serveur) {
    serveur.new_task_queue = [] { return new httplib::ThreadPool(taille_pool); };
    // The library's default also sets SO_REUSEPORT, which would let a second
    // demo site share the port silently instead of failing to start.
    serveur.set_socket_options([](socket_t prise) {
        const int oui = 1;
        setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    });
    serveur.set_keep_alive_timeout(2);
}

bool ecouter(httplib::Server &serveur, const std::string &adresse, int port) {
    if (serveur.bind_to_port(adresse, port)) {
        return true;
    }
    std::cerr << "bramolet-demo-site : impossible d'écouter sur " << adresse << ':' << port << '\n';
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const auto options = demo::lire_options(std::span<char *const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!options) {
        std::cerr << "bramolet-demo-site : " << options.error() << '\n'
                  << "usage : bramolet-demo-site --port 8443 --cert FICHIER --key FICHIER\n"
                     "        [--bind 127.0.0.1] [--http-port 8080] [--pages DOSSIER]\n";
        return 2;
    }

    // Every thread started from here on inherits the mask, so only the
    // sigwait below ever sees the stop signals.
    const sigset_t signaux = signaux_d_arret();
    pthread_sigmask(SIG_BLOCK, &signaux, nullptr);

    demo::Journal journal;
    demo::Arret arret;
    const demo::Contexte contexte{journal, arret, *options};

    httplib::SSLServer site(options->certificat.c_str(), options->cle.c_str());
    if (!site.is_valid()) {
        std::cerr << "bramolet-demo-site : certificat ou clé illisible\n";
        return 1;
    }
    httplib::Server site_http;
    preparer(site);
    preparer(site_http);
    demo::installer_site(site, contexte);
    demo::installer_site_http(site_http, contexte);

    const bool avec_http = options->port_http != 0;
    if (!ecouter(site, options->adresse, options->port) ||
        (avec_http && !ecouter(site_http, "127.0.0.1", options->port_http))) {
        return 1;
    }

    std::jthread ecoute_site([&site] { site.listen_after_bind(); });
    std::jthread ecoute_http;
    if (avec_http) {
        ecoute_http = std::jthread([&site_http] { site_http.listen_after_bind(); });
    }
    std::cout << "pret " << options->port << std::endl;

    int signal_recu = 0;
    sigwait(&signaux, &signal_recu);

    arret.declencher();
    site.stop();
    if (avec_http) {
        site_http.stop();
    }
    return 0;
}
