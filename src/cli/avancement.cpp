/*
 * Shows the copy's progress on a terminal. A timer polls the session every 100 ms and redraws only
 * when the summary reports a change or the session is cancelled, and it writes nothing when the
 * truncated text matches what is shown. The one line is rewritten in place behind a carriage
 * return. effacer blanks the line and forgets its width, so the next draw starts fresh, and the
 * destructor erases it so what follows is not written over it.
 */
#include "avancement.h"

#include "ecriture.h"
#include "session/sessioncopie.h"

#include <QLocale>
#include <QTimer>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
QString taille(qint64 octets)
{
    return QLocale(QLocale::French, QLocale::France)
        .formattedDataSize(octets, 1, QLocale::DataSizeTraditionalFormat);
}
constexpr int rafraichissement = 100;
} // namespace

Avancement::Avancement(SessionCopie& session, int fd, QObject* parent)
    : QObject(parent), session_(session), fd_(fd), bilan_(session.bilan())
{
    minuteur_ = new QTimer(this);
    minuteur_->setInterval(rafraichissement);
    connect(minuteur_, &QTimer::timeout, this, [this] {
        if (bilan_.change() || session_.annulee())
            dessiner();
    });
    minuteur_->start();
}

Avancement::~Avancement()
{
    effacer();
}

QString Avancement::texte() const
{
    if (session_.annulee())
        return QStringLiteral("Annulation : les copies en cours sont défaites...");
    const Bilan::Somme s = bilan_.somme();
    return QStringLiteral("Copie : %1 — %2 sur %3")
        .arg(Bilan::terminees(s.finies, s.taches), taille(s.fait), taille(s.total));
}

void Avancement::dessiner()
{
    QString t = texte();
    // A line longer than the terminal would wrap, and "\r" would only go back to its end.
    winsize w{};
    if (::ioctl(fd_, TIOCGWINSZ, &w) == 0 && w.ws_col > 1 && t.size() >= w.ws_col)
        t.truncate(w.ws_col - 1);
    if (largeur_ > 0 && t == affiche_)
        return;
    affiche_ = t;
    QString ligne = QLatin1Char('\r') + t;
    // When the new text is shorter, spaces cover the old tail and a second carriage return writes
    // the text again: 12 characters after 20 get 8 blanks.
    if (t.size() < largeur_)
        ligne += QString(largeur_ - t.size(), QLatin1Char(' ')) + QLatin1Char('\r') + t;
    largeur_ = t.size();
    ecriretout(fd_, encoder(ligne));
}

void Avancement::effacer()
{
    if (largeur_ > 0)
        ecriretout(fd_, QByteArray("\r") + QByteArray(largeur_, ' ') + "\r");
    largeur_ = 0;
    affiche_.clear();
}
