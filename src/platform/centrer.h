#pragma once

class QWidget;

// Puts a window's outer frame at the centre of the screen, 250 twips lower.
void centrer(QWidget& fenetre);
