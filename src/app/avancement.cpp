#include "avancement.h"

#include "copy/copietous.h"

#include <QHash>
#include <QLocale>
#include <QTimer>
#include <cerrno>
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

Avancement::Avancement(CopieTous& copie, int fd, QObject* parent)
    : QObject(parent), copie_(copie), fd_(fd), etats_(copie.taches().size())
{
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
    minuteur_ = new QTimer(this);
    minuteur_->setInterval(rafraichissement);
    connect(minuteur_, &QTimer::timeout, this, [this] {
        if (sale_ || copie_.annulee())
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
    if (copie_.annulee())
        return QStringLiteral("Annulation : les copies en cours sont défaites...");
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
    for (int i = 0; i < n; ++i) {
        const Etat& e = etats_[i];
        const qint64 poids = e.total >= 0 ? e.total : tailles.value(taches[i].source, 0);
        total += poids;
        if (e.phase == Etat::Finie) {
            ++finies;
            fait += poids;
        } else if (e.phase == Etat::EnCours) {
            fait += e.fait;
        }
    }
    return QStringLiteral("Copie : %1 sur %2 terminées — %3 sur %4")
        .arg(finies)
        .arg(n)
        .arg(taille(fait), taille(total));
}

void Avancement::dessiner()
{
    sale_ = false;
    QString t = texte();
    // A line longer than the terminal would wrap, and "\r" would only go back to its end.
    winsize w{};
    if (::ioctl(fd_, TIOCGWINSZ, &w) == 0 && w.ws_col > 1 && t.size() >= w.ws_col)
        t.truncate(w.ws_col - 1);
    if (largeur_ > 0 && t == affiche_)
        return;
    affiche_ = t;
    QString ligne = QLatin1Char('\r') + t;
    if (t.size() < largeur_)
        ligne += QString(largeur_ - t.size(), QLatin1Char(' ')) + QLatin1Char('\r') + t;
    largeur_ = t.size();
    ecrire(ligne.toUtf8());
}

void Avancement::effacer()
{
    if (largeur_ > 0)
        ecrire(QByteArray("\r") + QByteArray(largeur_, ' ') + "\r");
    largeur_ = 0;
    sale_ = true;
}

void Avancement::ecrire(const QByteArray& octets)
{
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd_, octets.constData() + fait, octets.size() - fait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        fait += n;
    }
}
