/*
 * Makes the folder with mkdtemp(), which rewrites the X's of the local array in place.
 */
#include "temp_dir.hpp"

#include <cstdlib>

#include <stdlib.h>

std::filesystem::path make_private_temp_dir() {
    char name[] = "/tmp/bramolet-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    return name;
}
