/*
 * Draws a round mark in its verdict's colour, with the verdict's text as its tooltip, or a waiting
 * text while the check runs. It stays hidden until montrer first shows it.
 */
#include "marque.h"

#include "messages/textes.h"

#include <QPainter>

Marque::Marque(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

QColor Marque::couleur() const
{
    switch (verdict_.etat) {
    case Verdict::Pret:
        return QColor(0, 160, 0);
    case Verdict::Avertissement:
        return QColor(230, 140, 0);
    case Verdict::Refus:
        return QColor(200, 0, 0);
    case Verdict::Attente:
        // Attente, like any state the switch does not list, falls through to grey.
        break;
    }
    return QColor(170, 170, 170);
}

void Marque::montrer(const Verdict& v)
{
    verdict_ = v;
    setToolTip(v.etat == Verdict::Attente ? QStringLiteral("vérification en cours...")
                                          : textes::francais(v.texte));
    show();
    update();
}

void Marque::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(couleur().darker(140));
    p.setBrush(couleur());
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
