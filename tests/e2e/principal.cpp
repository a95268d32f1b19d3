// The entry point of every end-to-end test binary. When it may (as root, as
// CI runs), the binary first moves into an empty network namespace with only
// its loopback up: the demo site's fixed ports are then its own, a server
// left running by anyone else cannot answer in its place, and two tests can
// run at once. It also gets a mount namespace with a private /tmp/.X11-unix
// (below). Everything it starts (Xvfb, the demo site, the program) inherits
// both.
//
// Then the tests run as an ordinary user, as the program's users do (the
// program refuses to start as root, whose web process nothing confines),
// unless the one test run declared that its set-up needs root
// (BRAMOLET_EN_RACINE).

#include "outils.hpp"

#include <gtest/gtest.h>

#include <grp.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool boucle_locale_active() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq requete{};
    std::strncpy(requete.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &requete) == 0;
    requete.ifr_flags = static_cast<short>(requete.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &requete) == 0;
    ::close(fd);
    return ok;
}

// X servers in separate networks do not see each other's abstract sockets:
// two of them take the same display number, and the later one replaces the
// earlier one's socket file in /tmp/.X11-unix, the only way in for the
// confined web process (which then fails to start, and the engine aborts the
// test). So each test binary also gets a folder of sockets of its own.
void sockets_x_prives() {
    if (::unshare(CLONE_NEWNS) != 0) return;
    // A fresh machine may have no X server yet, nor the folder.
    if (::mkdir("/tmp/.X11-unix", 01777) == 0) (void)::chmod("/tmp/.X11-unix", 01777);
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        std::fputs("cannot give the test a private /tmp/.X11-unix\n", stderr);
        std::exit(3);
    }
}

// Without the right to do so, the test runs in the machine's network, as
// before (CTest then keeps the end-to-end tests apart with a resource lock).
void reseau_prive() {
    if (::unshare(CLONE_NEWNET) != 0) return;
    if (!boucle_locale_active()) {
        std::fputs("cannot bring up the loopback of the private network\n", stderr);
        std::exit(3);
    }
    sockets_x_prives();
}

// Root's rights go before anything of the tests starts (their shared demo
// sites included, which the test must be able to stop): setgroups, then the
// group, then the user, so that nothing of them can be taken back. CTest runs
// one test per process, named by the filter; a test that declared it needs
// root keeps it when it runs alone.
void utilisateur_ordinaire(const std::string &filtre) {
    if (::geteuid() != 0 || bramolet::essais::garde_la_racine(filtre)) return;
    const uid_t personne = bramolet::essais::uid_ordinaire;
    if (::setgroups(0, nullptr) != 0 || ::setgid(personne) != 0 || ::setuid(personne) != 0 || ::geteuid() == 0) {
        std::fputs("cannot leave root for an ordinary user\n", stderr);
        std::exit(3);
    }
}

} // namespace

int main(int argc, char **argv) {
    reseau_prive();
    testing::InitGoogleTest(&argc, argv);
    utilisateur_ordinaire(GTEST_FLAG_GET(filter));
    return RUN_ALL_TESTS();
}
