#include "equipe.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "ecrivains.h"
#include "fichier.h"
#include "network/protocole.h"
#include "ouvrier.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace copiesmb {

using protocole::Verbe;

Equipe::~Equipe()
{
    // Helpers end once their current file is done and they find no other.
    for (Aide& x : aides_) {
        if (x.fd >= 0)
            ::close(x.fd);
        int statut = 0;
        while (::waitpid(x.pid, &statut, 0) < 0 && errno == EINTR) {
        }
    }
}

bool Equipe::confier(int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                     copie::Cible::Fin fin, const std::function<void()>& sansdate)
{
    if (aides_.size() < size_t(aides) && !complete_ && !demarrer())
        complete_ = true;
    const int vivantes =
        int(std::count_if(aides_.begin(), aides_.end(), [](const Aide& x) { return x.fd >= 0; }));
    if (vivantes == 0)
        return false;
    attendre(vivantes * parcopie - 1);
    Aide* x = nullptr;
    for (Aide& y : aides_)
        if (y.fd >= 0 && (!x || y.fins.size() < x->fins.size()))
            x = &y;
    if (!x || x->fins.size() >= size_t(parcopie))
        return false;
    QByteArray m =
        protocole::ligne(protocole::Verbe::Confie, {dossier, nom, semblable ? "1" : "0"});
    char controle[CMSG_SPACE(sizeof(int))] = {};
    iovec v{m.data(), size_t(m.size())};
    msghdr h{};
    h.msg_iov = &v;
    h.msg_iovlen = 1;
    h.msg_control = controle;
    h.msg_controllen = sizeof controle;
    cmsghdr* c = CMSG_FIRSTHDR(&h);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &source, sizeof(int));
    if (::sendmsg(x->fd, &h, MSG_NOSIGNAL) != m.size()) {
        // A helper that ended may have told why first: what it said is heard.
        while (x->fd >= 0)
            entendre(*x);
        return confier(source, dossier, nom, semblable, std::move(fin), sansdate);
    }
    x->fins.push_back({std::move(fin), Fd(::fcntl(source, F_DUPFD_CLOEXEC, 0)), dossier, nom,
                       semblable, sansdate});
    ++enroute_;
    return true;
}

void Equipe::attendre(int reste)
{
    while (enroute_ > reste) {
        std::vector<pollfd> p;
        for (const Aide& x : aides_)
            p.push_back({x.fd, POLLIN, 0});
        // The program's words, until the stop, on the same wait as the helpers' answers.
        const bool programme = ecouter && !(arret_ && arret_->demande());
        p.push_back({programme ? ecoute_ : -1, POLLIN, 0});
        // The program is told that the copy goes on as helpers tell their files go on; and
        // after a long wait without a word from any, as a station takes its time to
        // answer: a copier silent for long is taken for a hung one.
        const int n = ::poll(p.data(), p.size(), ecouter ? vivacite : -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ecouter && (n == 0 || p.back().revents))
            ecouter();
        for (size_t i = 0; i < aides_.size(); ++i)
            if (p[i].revents)
                entendre(aides_[i]);
    }
}

void Equipe::perdre(Aide& x, bool ici)
{
    ::close(x.fd);
    x.fd = -1;
    while (!x.fins.empty()) {
        Confie f = std::move(x.fins.front());
        x.fins.pop_front();
        --enroute_;
        bool ajour = false;
        const Erreur e = ici && f.source.get() >= 0 ? seul_(f.source.get(), f.dossier, f.nom,
                                                            f.semblable, f.sansdate, ajour)
                                                    : arretprocessus();
        f.fin(e, ajour);
    }
}

void Equipe::entendre(Aide& x)
{
    char buf[3 * protocole::detailmax + 1024]; // a whole end, its detail encoded
    const ssize_t n = ::recv(x.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR)
        return;
    std::optional<protocole::Message> m;
    if (n > 0 && buf[n - 1] == '\n')
        m = protocole::lire(QByteArray(buf, n - 1));
    // Gone, or a word that is not the protocol: what it held fails.
    if (!m || (m->verbe != Verbe::Fait && m->verbe != Verbe::SansConnexion &&
               m->verbe != Verbe::Avance)) {
        perdre(x);
        return;
    }
    if (m->verbe == Verbe::SansConnexion) {
        // The others would be refused as well: no more are started.
        complete_ = true;
        perdre(x, true);
        return;
    }
    if (m->verbe == Verbe::Avance) {
        // Its file goes on: so does the copy, as the program is told.
        if (ecouter)
            ecouter();
        return;
    }
    if (x.fins.empty())
        return;
    const Erreur e = Erreur::depuiscle(m->mots[0], int(m->nombre(1)), m->texte(2));
    Confie f = std::move(x.fins.front());
    x.fins.pop_front();
    --enroute_;
    if (m->oui(3) && f.sansdate)
        f.sansdate();
    f.fin(e, m->oui(4));
}

bool Equipe::demarrer()
{
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paire) != 0)
        return false;
    // Its channel both ways, and the folder's stop.
    const pid_t pid = ouvrier::lancer({paire[1], paire[1], arret_ ? arret_->fd() : -1});
    ::close(paire[1]);
    if (pid < 0) {
        ::close(paire[0]);
        return false;
    }
    // The folder's address as the copy read it; one gone already is heard as its
    // channel closes.
    const QByteArray url = QByteArray::fromPercentEncoding(a_.dossier) + a_.nom.toUtf8();
    ouvrier::presenter(paire[0],
                       protocole::ligne(Verbe::Aide, {QByteArray::number(::getpid()), url,
                                                      toujours ? "1" : "0", comparer ? "1" : "0"}),
                       id_);
    aides_.push_back({pid, paire[0], {}});
    return true;
}

namespace {

// Sends one line on a helper's channel; false if the copy is gone. `attendre` false: not
// when the copy, busy, has not read the earlier ones.
bool dire(int fd, const QByteArray& l, bool attendre = true)
{
    return ::send(fd, l.constData(), l.size(), MSG_NOSIGNAL | (attendre ? 0 : MSG_DONTWAIT)) >= 0 ||
           (!attendre && errno == EAGAIN);
}

// The next file handed on, its source's descriptor in `source`; nothing if the line is not
// one; the end of the process when the copy closed the channel.
std::optional<protocole::Message> recevoir(int fd, char* buf, size_t taille, int& source)
{
    for (;;) {
        char controle[CMSG_SPACE(sizeof(int))] = {};
        iovec v{buf, taille};
        msghdr h{};
        h.msg_iov = &v;
        h.msg_iovlen = 1;
        h.msg_control = controle;
        h.msg_controllen = sizeof controle;
        const ssize_t n = ::recvmsg(fd, &h, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(0);
        source = -1;
        if (const cmsghdr* cm = CMSG_FIRSTHDR(&h);
            cm && cm->cmsg_type == SCM_RIGHTS && cm->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&source, CMSG_DATA(cm), sizeof(int));
        if (buf[n - 1] != '\n' || (h.msg_flags & MSG_TRUNC))
            return std::nullopt;
        std::optional<protocole::Message> m = protocole::lire(QByteArray(buf, n - 1));
        if (m && m->verbe != Verbe::Confie)
            return std::nullopt;
        return m;
    }
}

} // namespace

void Equipe::servir(const protocole::Message& mode, const std::optional<Identite>& id)
{
    const int fd = ouvrier::entree;
    Adresse a;
    a.lire(mode.texte(1));
    Contexte c(id);
    Echange echange;
    struct stat st {};
    const int arret = ::fstat(ouvrier::arret, &st) == 0 ? ouvrier::arret : -1;
    auto arrete = [arret] {
        pollfd p{arret, POLLIN, 0};
        return arret >= 0 && ::poll(&p, 1, 0) > 0;
    };
    // Heard on the writes' own wait; each write that moved tells the copy that it goes on.
    echange.ecoute = arret;
    echange.suivi = [&arrete, fd](qint64 fait, qint64 total) {
        if (fait > 0)
            dire(fd,
                 protocole::ligne(Verbe::Avance,
                                  {QByteArray::number(fait), QByteArray::number(total)}),
                 false);
        return !arrete();
    };
    bool sansdate = false;
    echange.sansdate = [&sansdate] { sansdate = true; };
    // The copy lists each folder once its files are done, and looks at their dates then.
    echange.datesapres = true;
    bool ajour = false;
    echange.ajour = [&ajour] { ajour = true; };
    echange.toujours = mode.oui(2);
    echange.comparer = mode.oui(3);
    bool joint = false;  // the station took this helper's connection
    bool refuse = false; // or refused it
    auto buf = std::make_unique<char[]>(256 * 1024);
    for (;;) {
        int source = -1;
        const std::optional<protocole::Message> m = recevoir(fd, buf.get(), 256 * 1024, source);
        Fd garde(source);
        // Refused a connection of its own, for any reason but a station that does not
        // answer: the copy's own connection does its files, and says why if it fails.
        // Each file handed on is answered so, until the copy closes the channel: one
        // that ended with files unread would lose its answer with them.
        if (!joint && !refuse && m) {
            struct stat st {};
            joint = c.ctx() && c.stat(m->mots[0], &st) == 0;
            refuse = !joint && !(c.ctx() && erreursmb(errno, a.station).injoignable());
        }
        if (refuse) {
            if (!dire(fd, protocole::ligne(Verbe::SansConnexion)))
                ::_exit(1);
            continue;
        }
        const Erreur e = copierconfie(c, a, id, m, source, echange, arrete());
        if (!dire(fd, protocole::ligne(Verbe::Fait,
                                       {e.cle(), QByteArray::number(e.errnum), e.detail.toUtf8(),
                                        std::exchange(sansdate, false) ? "1" : "0",
                                        std::exchange(ajour, false) ? "1" : "0"})))
            ::_exit(1);
    }
}

Erreur Equipe::copierconfie(Contexte& c, const Adresse& dossier, const std::optional<Identite>& id,
                            const std::optional<protocole::Message>& m, int source,
                            Echange& echange, bool arrete)
{
    if (!c.ctx())
        return Erreur::de(Cause::CopieurIndisponible,
                          QStringLiteral("la bibliothèque réseau ne démarre pas"));
    if (arrete)
        return Erreur::de(Cause::Annulee);
    if (source < 0 || !m)
        return Erreur::de(Cause::CopieurIndisponible);
    copie::Source src;
    if (Erreur e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src))
        return e;
    Adresse a = dossier;
    a.dossier = m->mots[0];
    a.nom = QString::fromUtf8(m->mots[1]);
    return ecrire(&c, a, id, src, echange, nullptr, m->oui(2));
}

} // namespace copiesmb
