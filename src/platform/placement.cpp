#include "placement.h"

QSize cadreexterieur(const QRect& fenetre, const QRect& cadre)
{
    const int gauche = fenetre.left() - cadre.left();
    const int haut = fenetre.top() - cadre.top();
    const int droite = cadre.right() - fenetre.right();
    const int bas = cadre.bottom() - fenetre.bottom();
    // A title bar and borders are a few dozen pixels at most.
    constexpr int plusgrand = 200;
    for (int m : {gauche, haut, droite, bas})
        if (m < 0 || m > plusgrand)
            return fenetre.size();
    return cadre.size();
}

Placement placementcentre(double largeur, double hauteur, double largeurecran, double hauteurecran)
{
    // Real divisions in double precision; the window's Top and Left hold single precision.
    const double top = hauteurecran / 2 - hauteur / 2 + 250;
    const double left = largeurecran / 2 - largeur / 2;
    return {static_cast<float>(top), static_cast<float>(left)};
}
