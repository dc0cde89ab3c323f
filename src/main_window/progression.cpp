/*
 * Progression is a modal dialog that follows a SessionCopie, whether a copy or a ramassage. The
 * constructor builds a header, a total line, a bar, a list of the running stations and an
 * "Annuler" button, then starts a timer. The timer shows the window only once 300 ms have passed,
 * and afterwards refreshes it only when the bilan reports a change. actualiser reads the session's
 * tasks together with the bilan's states and sum. "Annuler" and Escape cancel the session instead
 * of closing the window.
 */
#include "progression.h"

#include "messages/textes.h"
#include "platform/bureau.h"

#include "session/sessioncopie.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
QString taille(qint64 octets)
{
    // Sizes are shown with one decimal, in powers of 1024.
    return QLocale().formattedDataSize(octets, 1, QLocale::DataSizeTraditionalFormat);
}
// For a folder's copy, its files; nothing for a file's (`total` -1).
QString fichiers(int faits, int total)
{
    // A negative total marks a single file's copy, which shows no file count.
    if (total < 0)
        return {};
    // The "s" is added only above one, so " (1 fichier sur 5)" stays singular.
    return QStringLiteral(" (%1 fichier%2 sur %3)")
        .arg(faits)
        .arg(faits > 1 ? QStringLiteral("s") : QString())
        .arg(total);
}
// A quick copy does not flash a window.
constexpr int apparition = 300;
// The refresh period, in milliseconds.
constexpr int rafraichissement = 100;
} // namespace

Progression::Progression(SessionCopie& session, QWidget* parent)
    : QDialog(parent), session_(session), bilan_(session.bilan())
{
    setObjectName(QStringLiteral("Progression"));
    setWindowTitle(session.ramassage() ? QStringLiteral(" Ramassage en cours ")
                                       : QStringLiteral(" Copie en cours "));
    // Application modality blocks the main window while the copy runs.
    setWindowModality(Qt::ApplicationModal);
    // No close button: "Annuler" says what closing would do.
    bureau::boite(this, false);

    auto* disposition = new QVBoxLayout(this);
    entete_ = new QLabel(this);
    entete_->setObjectName(QStringLiteral("entete"));
    disposition->addWidget(entete_);
    ensemble_ = new QLabel(this);
    ensemble_->setObjectName(QStringLiteral("ensemble"));
    disposition->addWidget(ensemble_);
    barre = new QProgressBar(this);
    // A range of 0 to 1000 moves the bar in tenths of a percent.
    barre->setRange(0, 1000);
    disposition->addWidget(barre);
    encours = new QLabel(this);
    encours->setObjectName(QStringLiteral("encours"));
    // Plain text makes station names show as written, even when they hold markup characters.
    encours->setTextFormat(Qt::PlainText);
    encours->setMinimumWidth(520);
    disposition->addWidget(encours);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    disposition->addWidget(annuler, 0, Qt::AlignRight);
    connect(annuler, &QPushButton::clicked, this, &Progression::reject);

    depuis_.start();
    minuteur_ = new QTimer(this);
    minuteur_->setInterval(rafraichissement);
    connect(minuteur_, &QTimer::timeout, this, [this] {
        // Before 300 ms nothing is shown. Once the window is visible, it redraws only when
        // bilan_.change() is true.
        if (!isVisible() && depuis_.elapsed() >= apparition)
            montrer();
        else if (isVisible() && bilan_.change())
            actualiser();
    });
    minuteur_->start();
}

void Progression::montrer()
{
    if (isVisible())
        return;
    // The window is filled before opening, so its first frame is not empty.
    actualiser();
    open();
}

void Progression::actualiser()
{
    const QList<Tache>& taches = session_.taches();
    const QList<Bilan::Etat>& etats = bilan_.etats();
    const Bilan::Somme s = bilan_.somme();
    QStringList lignes;
    // etats and taches share the index i. Only tasks in progress get a line.
    for (int i = 0; i < etats.size(); ++i) {
        if (etats[i].phase != Bilan::Etat::EnCours)
            continue;
        // A copy that has not told its size yet waits for its turn to send data.
        const QString ou =
            etats[i].total < 0
                ? QStringLiteral("en attente de son tour")
                : QStringLiteral("%1 sur %2").arg(taille(etats[i].fait), taille(etats[i].total)) +
                      fichiers(etats[i].faits, etats[i].fichiers);
        // ligne is zero-based, so station 0 is shown as "Poste 1". i + 1 is the task's rank among
        // s.taches.
        lignes << textes::francais(QStringLiteral("Poste %1 (%2 sur %3) : %4\n      %5"))
                      .arg(taches[i].ligne + 1)
                      .arg(i + 1)
                      .arg(s.taches)
                      .arg(taches[i].affichage, ou);
    }
    const bool ramassage = session_.ramassage();
    // Cancellation takes precedence over the ramassage and copy headers.
    entete_->setText(
        session_.annulee()
            ? textes::francais(ramassage ? QStringLiteral("Annulation : les fichiers en cours "
                                                          "de lecture sont laissés...")
                                         : QStringLiteral("Annulation : les copies en cours "
                                                          "sont défaites..."))
        : ramassage ? textes::francais(QStringLiteral("Ramassage de « %1 » : %2."))
                          .arg(taches.first().motifs.join(QStringLiteral(" ; ")),
                               Bilan::terminees(s.finies, s.taches))
                    : textes::francais(QStringLiteral("Copie de « %1 » : %2."))
                          .arg(taches.isEmpty() ? QString() : taches.first().nom,
                               Bilan::terminees(s.finies, s.taches)));
    ensemble_->setText(textes::francais(QStringLiteral("En tout : %1 sur %2"))
                           .arg(taille(s.fait), taille(s.total)) +
                       fichiers(s.faits, s.fichiers > 0 ? s.fichiers : -1));
    encours->setText(lignes.join(QLatin1Char('\n')));
    // The bar tells what the line above it says; empty files count one each.
    barre->setValue(s.total > 0 ? static_cast<int>(1000 * double(s.fait) / double(s.total))
                                : 1000 * s.finies / std::max(s.taches, 1));
}

void Progression::reject()
{
    // Escape and "Annuler" stop the copy; the window closes when it has stopped.
    session_.annuler();
    // Disabling the button prevents a second cancel. actualiser then switches the header to the
    // cancellation text.
    annuler->setEnabled(false);
    actualiser();
}
