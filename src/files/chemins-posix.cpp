/*
 * Makes the rules that split only at "/" the native ones.
 */
#include "files/chemins.hpp"

namespace bramolet::fichiers {

const ReglesChemin &regles_natives() {
    return regles_posix;
}

} // namespace bramolet::fichiers
