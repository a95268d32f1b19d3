/*
 * Makes the rules with drives, shares and both separators native.
 */
#include "files/chemins.hpp"

namespace bramolet::fichiers {

const ReglesChemin &regles_natives() {
    return regles_windows;
}

} // namespace bramolet::fichiers
