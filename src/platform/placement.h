#pragma once

// Where `centrer` puts a window: horizontally centred on the screen and 250 twips
// below the vertical centre. All values in twips; nothing is clamped.
struct Placement {
    float Top;
    float Left;
};

Placement placementcentre(double largeur, double hauteur, double largeurecran, double hauteurecran);
