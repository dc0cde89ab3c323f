#include "progression.h"

#include "copy/copietous.h"

#include <QBoxLayout>
#include <QHash>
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
// A quick copy does not flash a window.
constexpr int apparition = 300;
constexpr int rafraichissement = 100;
} // namespace

Progression::Progression(CopieTous& copie, QWidget* parent)
    : QDialog(parent), copie_(copie), etats_(copie.taches().size())
{
    setObjectName(QStringLiteral("Progression"));
    setWindowTitle(QStringLiteral(" Copie en cours "));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);

    auto* disposition = new QVBoxLayout(this);
    entete_ = new QLabel(this);
    entete_->setObjectName(QStringLiteral("entete"));
    disposition->addWidget(entete_);
    ensemble_ = new QLabel(this);
    ensemble_->setObjectName(QStringLiteral("ensemble"));
    disposition->addWidget(ensemble_);
    barre = new QProgressBar(this);
    barre->setRange(0, 1000);
    disposition->addWidget(barre);
    encours = new QLabel(this);
    encours->setObjectName(QStringLiteral("encours"));
    encours->setTextFormat(Qt::PlainText);
    encours->setMinimumWidth(520);
    disposition->addWidget(encours);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    disposition->addWidget(annuler, 0, Qt::AlignRight);
    connect(annuler, &QPushButton::clicked, this, &Progression::reject);

    connect(&copie_, &CopieTous::commencee, this, [this](int i) {
        etats_[i].phase = Etat::EnCours;
        sale_ = true;
    });
    connect(&copie_, &CopieTous::avance, this, [this](int i, qint64 fait, qint64 total) {
        etats_[i].fait = fait;
        etats_[i].total = total;
        sale_ = true;
    });
    connect(&copie_, &CopieTous::terminee, this, [this](int i) {
        etats_[i].phase = Etat::Finie;
        sale_ = true;
    });
    depuis_.start();
    minuteur_ = new QTimer(this);
    minuteur_->setInterval(rafraichissement);
    connect(minuteur_, &QTimer::timeout, this, [this] {
        if (!isVisible() && depuis_.elapsed() >= apparition)
            montrer();
        else if (sale_ && isVisible())
            actualiser();
    });
    minuteur_->start();
}

void Progression::montrer()
{
    if (isVisible())
        return;
    actualiser();
    open();
}

void Progression::actualiser()
{
    sale_ = false;
    const QList<Tache>& taches = copie_.taches();
    const int n = static_cast<int>(etats_.size());
    // Copies of one source weigh its size; one whose size is not known yet weighs that of
    // another copy of the same source.
    QHash<QString, qint64> tailles;
    for (int i = 0; i < n; ++i)
        if (etats_[i].total >= 0)
            tailles.insert(taches[i].source, etats_[i].total);
    int finies = 0;
    qint64 fait = 0, total = 0;
    QStringList lignes;
    for (int i = 0; i < n; ++i) {
        const Etat& e = etats_[i];
        const qint64 poids = e.total >= 0 ? e.total : tailles.value(taches[i].source, 0);
        total += poids;
        if (e.phase == Etat::Finie) {
            ++finies;
            fait += poids;
        } else if (e.phase == Etat::EnCours) {
            fait += e.fait;
            lignes << QStringLiteral("Poste %1 (%2 sur %3) : %4\n      %5 sur %6")
                          .arg(taches[i].ligne + 1)
                          .arg(i + 1)
                          .arg(n)
                          .arg(taches[i].affichage, taille(e.fait),
                               taille(std::max<qint64>(e.total, 0)));
        }
    }
    entete_->setText(copie_.annulee()
                         ? QStringLiteral("Annulation : les copies en cours sont défaites...")
                         : QStringLiteral("Copie de « %1 » : %2 sur %3 terminées.")
                               .arg(taches.isEmpty() ? QString() : taches.first().nom)
                               .arg(finies)
                               .arg(n));
    ensemble_->setText(QStringLiteral("En tout : %1 sur %2").arg(taille(fait), taille(total)));
    encours->setText(lignes.join(QLatin1Char('\n')));
    // The bar tells what the line above it says; empty files count one each.
    barre->setValue(total > 0 ? static_cast<int>(1000 * double(fait) / double(total))
                              : 1000 * finies / std::max(n, 1));
}

void Progression::reject()
{
    // Escape and "Annuler" stop the copy; the window closes when it has stopped.
    copie_.annuler();
    annuler->setEnabled(false);
    actualiser();
}
