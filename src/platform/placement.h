#pragma once

#include <QRect>
#include <QSize>

// Where `centrer` puts a window: horizontally centred on the screen and 250 twips
// below the vertical centre. All values in twips; nothing is clamped.
struct Placement {
    float Top;
    float Left;
};

Placement placementcentre(double largeur, double hauteur, double largeurecran, double hauteurecran);

// The outer size to centre, in pixels, from the window's own size and from its frame as the
// window system reports it. A frame not known yet, or reported smaller than the window or
// absurdly large (as during a window manager's reparenting), counts as no frame: the
// window is never placed by a size it does not have.
QSize cadreexterieur(const QRect& fenetre, const QRect& cadre);
