// The entry point of every end-to-end test binary. When it may (as root, as
// CI runs), the binary first moves into an empty network namespace with only
// its loopback up: the demo site's fixed ports are then its own, a server
// left running by anyone else cannot answer in its place, and two tests can
// run at once. Everything it starts (Xvfb, the demo site, the program)
// inherits the namespace.

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Without the right to do so, the test runs in the machine's network, as
// before (CTest then keeps the end-to-end tests apart with a resource lock).
void reseau_prive() {
    if (::unshare(CLONE_NEWNET) != 0) return;
    if (boucle_locale_active()) return;
    std::fputs("cannot bring up the loopback of the private network\n", stderr);
    std::exit(3);
}

} // namespace

int main(int argc, char **argv) {
    reseau_prive();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
