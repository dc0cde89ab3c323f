#include "ecrivains.h"

#include "canal.h"
#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "network/protocole.h"
#include "ouvrier.h"
#include "pieces.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace copiesmb {

using protocole::Verbe;

bool enordre = false;

// A writer, in its own process: takes pieces of the source, at `ouvrier::source`, and
// sends them into the temporary file, telling the copy what it sent, until no piece is
// left or any line comes from the copy (its stop).
void ecrivain(const protocole::Message& mode, const std::optional<Identite>& id)
{
    const QByteArray temporaire = mode.mots[1];
    // Without the pieces shared with the others, it would send them all again.
    Pieces pieces(mode.nombre(2), ouvrier::pieces);
    if (!pieces.partagees())
        ::_exit(ouvrier::sansdebut);
    auto dire = [](const Compte& r) {
        canal::envoyer(r.errnum || r.source
                           ? protocole::ligne(Verbe::Rate,
                                              {QByteArray::number(r.errnum), r.source ? "1" : "0"})
                           : protocole::ligne(Verbe::Ecrit, {QByteArray::number(r.octets)}));
    };
    Contexte c(id);
    if (!c.ctx())
        ::_exit(ouvrier::sansdebut);
    SMBCFILE* f = smbc_getFunctionOpen(c.ctx())(c.ctx(), temporaire.constData(), O_WRONLY, 0);
    if (!f)
        ::_exit(ouvrier::sansdebut);
    auto buf = std::make_unique_for_overwrite<char[]>(tampon);
    Pas pas;
    Envoi envoi(pieces);
    bool ok = true, arrete = false;
    while (ok && !envoi.fini()) {
        // Told to stop, or the copy gone: what was sent is enough, the file goes.
        if (canal::lire(false) || canal::arrete) {
            ok = false;
            arrete = true;
            break;
        }
        const Compte r = envoi.suivante(c.ctx(), f, ouvrier::source, buf.get(), pas);
        if (r.octets || r.errnum || r.source)
            dire(r);
        ok = !r.errnum && !r.source;
    }
    // Closed before this process ends, so that the file is free when the copy renames or
    // deletes it; after a failure, not waited for: a station that stopped answering would
    // hold the copy a time-out more.
    if (!ok && !arrete)
        ::_exit(1);
    if (smbc_getFunctionClose(c.ctx())(c.ctx(), f) != 0 && ok) {
        dire({0, errno, false});
        ok = false;
    }
    ::_exit(ok ? 0 : 1);
}

namespace {

// The writers of one file, beside the copy's own connection, and what they tell.
class Ensemble {
public:
    Ensemble(const std::optional<Identite>& id, const QByteArray& temporaire,
             const copie::Source& src, const QString& station, int nombre)
        : id_(id), temporaire_(temporaire), src_(src), station_(station), nombre_(nombre),
          pieces_(src.taille, nombre > 1)
    {
    }
    Erreur envoyer(Contexte* c, SMBCFILE* f, Echange& echange, qint64& fait);

private:
    struct Ecrivain {
        pid_t pid = -1;
        int compte = -1; // its reports
        int arret = -1;  // its channel: its mode, then any line stops it
        QByteArray recu; // its report not yet whole
    };
    Erreur lancer();
    void arreter();
    void entendre(const Compte& r);
    // Hears the writers and `ecoute`, waiting for them when `attendre`; false once no
    // writer is left.
    bool ecouter(bool attendre, int ecoute);
    // What a writer said.
    void lire(Ecrivain& e);
    Erreur finir();

    const std::optional<Identite>& id_;
    const QByteArray& temporaire_;
    const copie::Source& src_;
    const QString& station_;
    const int nombre_;
    Pieces pieces_;
    std::vector<Ecrivain> ecrivains_;
    std::optional<Erreur> erreur_;
    qint64 fait_ = 0;
    bool arrete_ = false;
};

Erreur Ensemble::lancer()
{
    int compte[2], arret[2];
    if (::pipe2(compte, O_CLOEXEC) != 0)
        return Erreur::systeme(errno);
    if (::pipe2(arret, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(compte[0]);
        ::close(compte[1]);
        return Erreur::systeme(e);
    }
    const pid_t pid = ouvrier::lancer({arret[0], compte[1], -1, src_.fd, pieces_.fd()});
    const int e = errno;
    ::close(compte[1]);
    ::close(arret[0]);
    if (pid < 0) {
        ::close(compte[0]);
        ::close(arret[1]);
        return Erreur::systeme(e);
    }
    // One gone already is heard as its channel closes.
    ouvrier::presenter(
        arret[1],
        protocole::ligne(Verbe::Ecrivain, {QByteArray::number(::getpid()), temporaire_,
                                           QByteArray::number(src_.taille)}),
        id_);
    ecrivains_.push_back({pid, compte[0], arret[1], {}});
    return Erreur{};
}

void Ensemble::arreter()
{
    if (arrete_)
        return;
    arrete_ = true;
    const QByteArray l = protocole::ligne(Verbe::Annuler);
    for (Ecrivain& e : ecrivains_) {
        [[maybe_unused]] const ssize_t n = ::write(e.arret, l.constData(), l.size());
    }
}

// One writer's news: the bytes it sent, or its failure, which stops the others.
void Ensemble::entendre(const Compte& r)
{
    fait_ += r.octets;
    if (!r.errnum && !r.source)
        return;
    if (!erreur_)
        erreur_ = r.source
                      ? (r.errnum ? Erreur::systeme(r.errnum) : Erreur::de(Cause::SourceChangee))
                      : erreursmb(r.errnum, station_);
    // A station that stopped answering would keep the others waiting out their own
    // time-outs, for nothing: their connections go at once.
    if (erreur_->injoignable())
        for (const Ecrivain& e : ecrivains_)
            ::kill(e.pid, SIGKILL);
    arreter();
}

bool Ensemble::ecouter(bool attendre, int ecoute)
{
    std::vector<pollfd> p;
    std::vector<Ecrivain*> qui;
    for (Ecrivain& e : ecrivains_)
        if (e.compte >= 0) {
            p.push_back({e.compte, POLLIN, 0});
            qui.push_back(&e);
        }
    if (p.empty())
        return false;
    // The stop is heard on the same wait as the writers; a wait that lasts, a station
    // taking its time to answer, is told too (by the caller's `suivi`): a copier silent
    // for long is taken for a hung one. Not at all while this connection has pieces of
    // its own to send.
    p.push_back({arrete_ ? -1 : ecoute, POLLIN, 0});
    const int n = ::poll(p.data(), p.size(), attendre ? vivacite : 0);
    if (n < 0 && errno != EINTR) {
        if (!erreur_)
            erreur_ = Erreur::systeme(errno);
        arreter();
        return false;
    }
    for (size_t i = 0; n > 0 && i < qui.size(); ++i)
        if (p[i].revents)
            lire(*qui[i]);
    return true;
}

void Ensemble::lire(Ecrivain& e)
{
    char morceau[512];
    const ssize_t lu = ::read(e.compte, morceau, sizeof morceau);
    if (lu < 0 && errno == EINTR)
        return;
    if (lu <= 0) {
        ::close(e.compte);
        e.compte = -1;
        return;
    }
    e.recu.append(morceau, lu);
    for (qsizetype fin; (fin = e.recu.indexOf('\n')) >= 0;) {
        const std::optional<protocole::Message> m = protocole::lire(e.recu.left(fin));
        e.recu.remove(0, fin + 1);
        if (m && m->verbe == Verbe::Ecrit)
            entendre({m->nombre(0), 0, false});
        else if (m && m->verbe == Verbe::Rate)
            entendre({0, int(m->nombre(0)), m->oui(1)});
        else { // not the protocol: what was sent cannot be trusted
            if (!erreur_)
                erreur_ = arretprocessus();
            arreter();
        }
    }
}

Erreur Ensemble::finir()
{
    bool tousfinis = true;
    for (Ecrivain& e : ecrivains_) {
        if (e.compte >= 0)
            ::close(e.compte);
        ::close(e.arret);
        int statut = 0;
        while (::waitpid(e.pid, &statut, 0) < 0 && errno == EINTR) {
        }
        tousfinis = tousfinis && WIFEXITED(statut) &&
                    (WEXITSTATUS(statut) == 0 || WEXITSTATUS(statut) == ouvrier::sansdebut);
    }
    // A writer gone without a word was stopped from outside: no fault of the station.
    if (!erreur_ && !tousfinis)
        erreur_ = arretprocessus();
    return erreur_.value_or(Erreur{});
}

// The copy's own connection, which holds the file open as `f`, is the first writer (the
// only one for a file of a band or so): it sends while the others start, one by one
// between its writes, and connect.
Erreur Ensemble::envoyer(Contexte* c, SMBCFILE* f, Echange& echange, qint64& fait)
{
    Envoi mien(pieces_);
    auto buf = std::make_unique_for_overwrite<char[]>(std::clamp<qint64>(src_.taille, 1, tampon));
    Pas pas;
    bool seul = false;
    for (;;) {
        const bool ecrire = !arrete_ && !mien.fini();
        if (!ecouter(!ecrire, echange.ecoute) && !ecrire)
            break;
        if (ecrire && !arrete_)
            entendre(mien.suivante(c->ctx(), f, src_.fd, buf.get(), pas));
        // The next writer, once this connection's write has kept the link busy, while a
        // band is left for it to take once connected.
        // One that cannot be started (no process or pipe to be had) is done without: the
        // others take its pieces.
        if (!arrete_ && !seul && pieces_.partagees() && pieces_.restantes() >= bande &&
            int(ecrivains_.size()) + 1 < nombre_)
            seul = bool(lancer());
        if (!arrete_ && echange.suivi && !echange.suivi(fait_, src_.taille)) {
            erreur_ = Erreur::de(Cause::Annulee);
            arreter();
        }
    }
    fait = fait_;
    return finir();
}

} // namespace

// Sends the source into the temporary file by `nombre` writers; `fait`, the bytes written.
Erreur ecrireensemble(Contexte* c, SMBCFILE* f, const std::optional<Identite>& id,
                      const QByteArray& temporaire, const copie::Source& src, int nombre,
                      Echange& echange, const QString& station, qint64& fait)
{
    if (enordre)
        nombre = 1;
    if (nombre > 1 && smbc_getFunctionFtruncate(c->ctx())(c->ctx(), f, src.taille) != 0) {
        enordre = true;
        nombre = 1;
    }
    Ensemble ensemble(id, temporaire, src, station, nombre);
    return ensemble.envoyer(c, f, echange, fait);
}

} // namespace copiesmb
