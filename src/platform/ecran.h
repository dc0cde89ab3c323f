#pragma once

class QColor;
class QPushButton;
class QWidget;
class QFont;
class QString;

// Twips on this display, with its logical dots per inch.
namespace ecran {

double dpi();
int px(double twips);
double twips(int pixels);
// Places a child control; all four values in twips.
void placer(QWidget* w, int left, int top, int width, int height);
// A bold font of the given family and point size.
QFont gras(const QString& famille, double points);

// A command button drawn in its own background colour, with a raised edge.
void colorer(QPushButton* bouton, const QColor& fond);

} // namespace ecran
