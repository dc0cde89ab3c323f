/*
 * Converts between twips and pixels of the primary screen, and styles fonts and command buttons
 * for the windows. Each conversion reads the screen's logical vertical dots per inch when it is
 * called, so a control placed after a screen change uses the new density.
 */
#include "ecran.h"

#include "twips.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

double ecran::dpi()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is used, so 1440 twips give 96 pixels.
    return s ? s->logicalDotsPerInchY() : 96.0;
}

int ecran::px(double t)
{
    return twips::pixels(t, dpi());
}

double ecran::twips(int pixels)
{
    return twips::depuispixels(pixels, dpi());
}

void ecran::placer(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

QFont ecran::gras(const QString& famille, double points)
{
    QFont f(famille);
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

void ecran::colorer(QPushButton* bouton, const QColor& fond)
{
    // The colour's #rrggbb name fills %1; light top-left and dark bottom-right borders give the
    // raised edge, and they swap while the button is pressed.
    const QString c = fond.name();
    bouton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: black; border-style: solid;"
                       " border-width: 2px; border-color: #ffffff #404040 #404040 #ffffff; }"
                       "QPushButton:focus { border-color: #000000; }"
                       "QPushButton:pressed { border-color: #404040 #ffffff #ffffff #404040; }"
                       "QPushButton:disabled { color: #808080; }")
            .arg(c));
}
