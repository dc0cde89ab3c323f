#include "equipe.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "ecrivains.h"
#include "fichier.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace copiesmb {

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
    QByteArray m;
    m.append(semblable ? '1' : '0');
    m.append(QByteArray::number(dossier.size()) + ' ').append(dossier).append(nom);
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
        // The program's words come on standard input (programme.cpp), until the stop.
        // It is told now and then that the copy goes on, though no file ends for long
        // (large ones on a slow link): a copier silent for long is taken for a hung one.
        const bool programme = ecouter && !(arret_ && arret_->demande());
        p.push_back({programme ? STDIN_FILENO : -1, POLLIN, 0});
        const int n = ::poll(p.data(), p.size(), ecouter ? 250 : -1);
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
        f.fin(ici && f.source.get() >= 0
                  ? seul_(f.source.get(), f.dossier, f.nom, f.semblable, f.sansdate)
                  : arretprocessus());
    }
}

void Equipe::entendre(Aide& x)
{
    char buf[4096];
    const ssize_t n = ::recv(x.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        perdre(x);
        return;
    }
    const QList<QByteArray> mots = QByteArray(buf, n).split('\t');
    if (mots.value(0) == sansconnexion) {
        // The others would be refused as well: no more are started.
        complete_ = true;
        perdre(x, true);
        return;
    }
    Erreur e;
    if (mots.size() >= 3 && !mots[0].isEmpty())
        e = Erreur::depuiscle(mots[0], mots[1].toInt(), QString::fromUtf8(mots[2]));
    if (x.fins.empty())
        return;
    Confie f = std::move(x.fins.front());
    x.fins.pop_front();
    --enroute_;
    if (mots.size() == 4 && mots[3] == "sansdate" && f.sansdate)
        f.sansdate();
    f.fin(e);
}

bool Equipe::demarrer()
{
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paire) != 0)
        return false;
    const pid_t copieur = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        enfant(copieur);
        for (const Aide& x : aides_)
            ::close(x.fd);
        ::close(paire[0]);
        servir(paire[1]);
    }
    ::close(paire[1]);
    if (pid < 0) {
        ::close(paire[0]);
        return false;
    }
    aides_.push_back({pid, paire[0], {}});
    return true;
}

void Equipe::servir(int fd)
{
    Contexte c(id_);
    Echange echange;
    const int arret = arret_ ? arret_->fd() : -1;
    auto arrete = [arret] {
        pollfd p{arret, POLLIN, 0};
        return arret >= 0 && ::poll(&p, 1, 0) > 0;
    };
    echange.suivi = [&arrete](qint64, qint64) { return !arrete(); };
    bool sansdate = false;
    echange.sansdate = [&sansdate] { sansdate = true; };
    bool joint = false;  // the station took this helper's connection
    bool refuse = false; // or refused it
    auto buf = std::make_unique<char[]>(256 * 1024);
    for (;;) {
        char controle[CMSG_SPACE(sizeof(int))] = {};
        iovec v{buf.get(), 256 * 1024};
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
        int source = -1;
        if (const cmsghdr* cm = CMSG_FIRSTHDR(&h);
            cm && cm->cmsg_type == SCM_RIGHTS && cm->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&source, CMSG_DATA(cm), sizeof(int));
        Fd garde(source);
        const QByteArray m(buf.get(), n);
        const qsizetype espace = m.indexOf(' ');
        const qsizetype taille = m.mid(1, espace - 1).toLongLong();
        Erreur e = Erreur::de(Cause::CopieurIndisponible);
        copie::Source src;
        // Refused a connection of its own, for any reason but a station that does not
        // answer: the copy's own connection does its files, and says why if it fails.
        // Each file handed on is answered so, until the copy closes the channel: one
        // that ended with files unread would lose its answer with them.
        if (!joint && !refuse && espace > 1) {
            struct stat st {};
            joint = c.ctx() && c.stat(m.mid(espace + 1, taille), &st) == 0;
            refuse = !joint && !(c.ctx() && erreursmb(errno, a_.station).injoignable());
        }
        if (refuse) {
            if (::send(fd, sansconnexion, sizeof sansconnexion - 1, MSG_NOSIGNAL) < 0)
                ::_exit(1);
            continue;
        }
        if (!c.ctx()) {
            e = Erreur::de(Cause::CopieurIndisponible,
                           QStringLiteral("la bibliothèque réseau ne démarre pas"));
        } else if (arrete()) {
            e = Erreur::de(Cause::Annulee);
        } else if (source >= 0 && espace > 1 &&
                   !(e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source),
                                             src))) {
            Adresse a = a_;
            a.dossier = m.mid(espace + 1, taille);
            a.nom = QString::fromUtf8(m.mid(espace + 1 + taille));
            e = ecrire(&c, a, id_, src, echange, nullptr, m[0] == '1');
        }
        QByteArray r =
            e.cle() + '\t' + QByteArray::number(e.errnum) + '\t' + e.detail.toUtf8().left(2000);
        if (std::exchange(sansdate, false))
            r += "\tsansdate";
        if (::send(fd, r.constData(), r.size(), MSG_NOSIGNAL) < 0)
            ::_exit(1);
    }
}

} // namespace copiesmb
