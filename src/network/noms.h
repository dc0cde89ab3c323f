#pragma once

#include "copy/arret.h"

#include <string>
#include <vector>

namespace reseau {

// The addresses of `hote`, numeric and sorted; none when it does not resolve, or when
// `arret` came first. A name server may take its time: the look-up goes on, on a thread of
// the program's own, and who waits leaves at the stop.
std::vector<std::string> resoudre(const std::string& hote, Arret& arret);

} // namespace reseau
