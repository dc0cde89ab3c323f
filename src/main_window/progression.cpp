#include "progression.h"

#include "copietous.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
QString taille(qint64 octets)
{
    return QLocale().formattedDataSize(octets, 1, QLocale::DataSizeTraditionalFormat);
}
} // namespace

Progression::Progression(CopieTous& copie, QWidget* parent) : QDialog(parent), copie_(copie)
{
    setObjectName(QStringLiteral("Progression"));
    setWindowTitle(QStringLiteral(" Copie en cours "));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);

    auto* disposition = new QVBoxLayout(this);
    entete_ = new QLabel(this);
    entete_->setObjectName(QStringLiteral("entete"));
    disposition->addWidget(entete_);
    encours = new QLabel(this);
    encours->setObjectName(QStringLiteral("encours"));
    encours->setTextFormat(Qt::PlainText);
    encours->setMinimumWidth(520);
    disposition->addWidget(encours);
    barre = new QProgressBar(this);
    barre->setRange(0, 1000);
    disposition->addWidget(barre);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    disposition->addWidget(annuler, 0, Qt::AlignRight);
    connect(annuler, &QPushButton::clicked, this, &Progression::reject);

    minuteur_ = new QTimer(this);
    minuteur_->setInterval(100);
    connect(minuteur_, &QTimer::timeout, this, &Progression::actualiser);
    minuteur_->start();
    actualiser();
}

void Progression::actualiser()
{
    const QList<CopieTous::Etat> etats = copie_.etats();
    const QList<Tache>& taches = copie_.taches();
    const int n = static_cast<int>(etats.size());
    int finies = 0;
    double avance = 0;
    QStringList lignes;
    for (int i = 0; i < n; ++i) {
        const CopieTous::Etat& e = etats[i];
        if (e.phase == CopieTous::Finie) {
            ++finies;
            avance += 1;
        } else if (e.phase == CopieTous::EnCours) {
            const double part = e.total > 0 ? double(e.fait) / double(e.total) : 0;
            avance += part;
            lignes << QStringLiteral("Poste %1 (%2 sur %3) : %4\n      %5 sur %6")
                          .arg(taches[i].ligne + 1)
                          .arg(i + 1)
                          .arg(n)
                          .arg(taches[i].affichage, taille(e.fait), taille(e.total));
        }
    }
    entete_->setText(copie_.annulee()
                         ? QStringLiteral("Annulation : les copies en cours sont défaites...")
                         : QStringLiteral("Copie de « %1 » : %2 sur %3 terminées.")
                               .arg(taches.isEmpty() ? QString() : taches.first().nom)
                               .arg(finies)
                               .arg(n));
    encours->setText(lignes.join(QLatin1Char('\n')));
    barre->setValue(n ? static_cast<int>(1000 * avance / n) : 1000);
}

void Progression::reject()
{
    // Escape and "Annuler" stop the copy; the dialog closes when it has stopped.
    copie_.annuler();
    annuler->setEnabled(false);
    actualiser();
}
