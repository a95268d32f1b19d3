/*
 * Forks a child that gives up its rights, runs the function and sends the text back through a
 * pipe; the parent reads to the end, then keeps the text only if the child exited with 0.
 */
#include "as_nobody.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bramolet::support {

std::optional<std::string> as_nobody(const std::function<std::string()> &run) {
    int tube[2];
    if (::pipe(tube) != 0) return std::nullopt;
    const pid_t enfant = ::fork();
    if (enfant < 0) {
        ::close(tube[0]);
        ::close(tube[1]);
        return std::nullopt;
    }
    if (enfant == 0) {
        ::close(tube[0]);
        // Groups and gid go first: after setuid the child may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        const std::string texte = run();
        (void)!::write(tube[1], texte.data(), texte.size());
        ::_exit(0);
    }
    ::close(tube[1]);
    // Reading comes before waitpid, since a text larger than the pipe's buffer would block the
    // child's write while the parent waited for its exit.
    std::string lu;
    char tampon[4096];
    for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;)
        lu.append(tampon, static_cast<std::size_t>(n));
    ::close(tube[0]);
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) return std::nullopt;
    return lu;
}

} // namespace bramolet::support
