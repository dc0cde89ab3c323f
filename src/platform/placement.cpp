#include "placement.h"

Placement placementcentre(double largeur, double hauteur, double largeurecran, double hauteurecran)
{
    // Real divisions in double precision; the window's Top and Left hold single precision.
    const double top = hauteurecran / 2 - hauteur / 2 + 250;
    const double left = largeurecran / 2 - largeur / 2;
    return {static_cast<float>(top), static_cast<float>(left)};
}
