/*
 * Rounds a length in twips to whole pixels: at 96 dpi, 15 twips give exactly 1 pixel, and 7.5
 * twips give 0.5, rounded to 1.
 */
#include "twips.h"

#include <cmath>

int twips::pixels(double t, double dpi)
{
    return static_cast<int>(std::lround(verspixels(t, dpi)));
}
