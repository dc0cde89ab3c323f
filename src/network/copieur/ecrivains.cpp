#include "ecrivains.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace copiesmb {

bool enordre = false;

namespace {

// What one write carries. The station's time-out runs for each request, and a write is
// answered only once all its bytes have crossed the link: on a slow link, or one that
// several copies share, an 8 MiB write can outlast it though every byte moves. So a write
// carries what the link moved, at the last one, in a tenth of that time-out: a busy link
// is left room to slow down ten times over, while a station that stops answering is
// still given up after the one time-out.
class Pas {
public:
    qint64 taille() const { return taille_; }
    void mesurer(qint64 octets, std::chrono::steady_clock::duration duree)
    {
        const qint64 us = std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::microseconds>(duree).count());
        const double parus = double(octets) / double(us);
        const qint64 voulu = qint64(parus * 1000.0 * (delaims / 10));
        taille_ = std::clamp<qint64>(voulu / minimum * minimum, minimum, tampon);
    }

private:
    static constexpr qint64 minimum = 64 << 10;
    // A first write small enough for any link a classroom has.
    qint64 taille_ = 1 << 20;
};

// What a writer tells, after each write or once on its failure.
struct Compte {
    qint64 octets;
    int errnum;
    int source; // the failure is the source's: read error, or it became shorter
};

// The pieces of the source still to send, shared by the writers of one file, processes
// forked after it was made: each takes the next piece once it has sent its own, so that
// all end together, however late each began.
class Pieces {
    // Shared by processes: only a counter that needs no lock is.
    static_assert(std::atomic<qint64>::is_always_lock_free);

public:
    // `partagees`: for writers yet to be forked. Without memory to share, a single
    // writer sends all.
    Pieces(qint64 taille, bool partagees) : taille_(taille)
    {
        if (!partagees)
            return;
        void* m = ::mmap(nullptr, sizeof(std::atomic<qint64>), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED)
            prochaine_ = new (m) std::atomic<qint64>(0);
    }
    ~Pieces()
    {
        if (prochaine_ != &locale_)
            ::munmap(prochaine_, sizeof *prochaine_);
    }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
    bool partagees() const { return prochaine_ != &locale_; }
    qint64 taille() const { return taille_; }
    // What no writer has taken yet.
    qint64 restantes() const { return std::max<qint64>(0, taille_ - prochaine_->load()); }
    // The start of a piece of `octets` bytes no other writer has; past the end when all
    // are taken.
    qint64 prendre(qint64 octets) { return prochaine_->fetch_add(octets); }

private:
    const qint64 taille_;
    std::atomic<qint64> locale_{0};
    std::atomic<qint64>* prochaine_ = &locale_;
};

// What one writer sends: piece after piece, a write at a time, each at its place.
class Envoi {
public:
    explicit Envoi(Pieces& pieces) : pieces_(pieces) {}
    bool fini() const { return fini_; }
    // Reads the next part of the source and writes it into `f`: the bytes it carried, or
    // the failure; nothing once no piece is left.
    Compte suivante(SMBCCTX* ctx, SMBCFILE* f, int source, char* buf, Pas& pas)
    {
        if (o_ >= fin_) {
            o_ = pieces_.prendre(pas.taille());
            fin_ = std::min(pieces_.taille(), o_ + pas.taille());
            if (o_ >= pieces_.taille()) {
                fini_ = true;
                return {0, 0, false};
            }
        }
        ssize_t lu = 0;
        do
            lu = ::pread(source, buf, fin_ - o_, o_);
        while (lu < 0 && errno == EINTR);
        if (lu <= 0) // unreadable, or shorter than when the copy began
            return {0, lu < 0 ? errno : 0, true};
        const auto t = std::chrono::steady_clock::now();
        if (smbc_getFunctionLseek(ctx)(ctx, f, o_, SEEK_SET) < 0)
            return {0, errno, false};
        for (ssize_t ecrit = 0; ecrit < lu;) {
            const ssize_t n = smbc_getFunctionWrite(ctx)(ctx, f, buf + ecrit, lu - ecrit);
            if (n <= 0)
                return {0, n < 0 ? errno : EIO, false};
            ecrit += n;
        }
        pas.mesurer(lu, std::chrono::steady_clock::now() - t);
        o_ += lu;
        return {lu, 0, false};
    }

private:
    Pieces& pieces_;
    qint64 o_ = 0, fin_ = 0;
    bool fini_ = false;
};

// How a writer ends that could not reach the file (a station that takes no more
// connections, say): it took no piece, the others send them all.
constexpr int sansmorceau = 3;

[[noreturn]] void ecrivain(const std::optional<Identite>& id, const QByteArray& temporaire,
                           int source, Pieces& pieces, int compte, int arret)
{
    auto dire = [compte](const Compte& r) {
        // Smaller than a pipe's atomic write: the parent never reads half of one.
        [[maybe_unused]] const ssize_t n = ::write(compte, &r, sizeof r);
    };
    Contexte c(id);
    if (!c.ctx())
        ::_exit(sansmorceau);
    SMBCFILE* f = smbc_getFunctionOpen(c.ctx())(c.ctx(), temporaire.constData(), O_WRONLY, 0);
    if (!f)
        ::_exit(sansmorceau);
    auto buf = std::make_unique_for_overwrite<char[]>(tampon);
    Pas pas;
    Envoi envoi(pieces);
    bool ok = true, arrete = false;
    while (ok && !envoi.fini()) {
        // Told to stop: what was sent is enough, the file goes.
        pollfd p{arret, POLLIN, 0};
        if (::poll(&p, 1, 0) != 0) {
            ok = false;
            arrete = true;
            break;
        }
        const Compte r = envoi.suivante(c.ctx(), f, source, buf.get(), pas);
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

} // namespace

// Sends the source into the temporary file by `nombre` writers; `fait`, the bytes written.
// The copy's own connection, which holds the file open as `f`, is the first of them (the
// only one for a file of a band or so): it sends while the others start, one by one
// between its writes, and connect.
Erreur ecrireensemble(Contexte* c, SMBCFILE* f, const std::optional<Identite>& id,
                      const QByteArray& temporaire, const copie::Source& src, int nombre,
                      Echange& echange, const QString& station, qint64& fait)
{
    struct Ecrivain {
        pid_t pid = -1;
        int compte = -1; // its reports
        int arret = -1;  // a byte there stops it
    };
    std::vector<Ecrivain> ecrivains;
    std::optional<Erreur> erreur;
    if (enordre)
        nombre = 1;
    if (nombre > 1 && smbc_getFunctionFtruncate(c->ctx())(c->ctx(), f, src.taille) != 0) {
        enordre = true;
        nombre = 1;
    }
    Pieces pieces(src.taille, nombre > 1);
    const pid_t copieur = ::getpid();
    auto lancer = [&] {
        int compte[2], arret[2];
        if (::pipe2(compte, O_CLOEXEC) != 0)
            return Erreur::systeme(errno);
        if (::pipe2(arret, O_CLOEXEC) != 0) {
            const int e = errno;
            ::close(compte[0]);
            ::close(compte[1]);
            return Erreur::systeme(e);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            enfant(copieur);
            for (const Ecrivain& e : ecrivains) {
                ::close(e.compte);
                ::close(e.arret);
            }
            ::close(compte[0]);
            ::close(arret[1]);
            ecrivain(id, temporaire, src.fd, pieces, compte[1], arret[0]);
        }
        const int e = errno;
        ::close(compte[1]);
        ::close(arret[0]);
        if (pid < 0) {
            ::close(compte[0]);
            ::close(arret[1]);
            return Erreur::systeme(e);
        }
        ecrivains.push_back({pid, compte[0], arret[1]});
        return Erreur{};
    };
    fait = 0;
    bool arrete = false, seul = false;
    auto arreter = [&] {
        if (arrete)
            return;
        arrete = true;
        for (Ecrivain& e : ecrivains) {
            [[maybe_unused]] const ssize_t n = ::write(e.arret, "x", 1);
        }
    };
    // One writer's news: the bytes it sent, or its failure, which stops the others.
    auto entendre = [&](const Compte& r) {
        fait += r.octets;
        if (!r.errnum && !r.source)
            return;
        if (!erreur)
            erreur = r.source
                         ? (r.errnum ? Erreur::systeme(r.errnum) : Erreur::de(Cause::SourceChangee))
                         : erreursmb(r.errnum, station);
        // A station that stopped answering would keep the others waiting out their own
        // time-outs, for nothing: their connections go at once.
        if (erreur->injoignable())
            for (const Ecrivain& e : ecrivains)
                ::kill(e.pid, SIGKILL);
        arreter();
    };
    Envoi mien(pieces);
    auto buf = std::make_unique_for_overwrite<char[]>(std::clamp<qint64>(src.taille, 1, tampon));
    Pas pas;
    for (;;) {
        const bool ecrire = !arrete && !mien.fini();
        std::vector<pollfd> p;
        std::vector<Ecrivain*> qui;
        for (Ecrivain& e : ecrivains)
            if (e.compte >= 0) {
                p.push_back({e.compte, POLLIN, 0});
                qui.push_back(&e);
            }
        if (p.empty() && !ecrire)
            break;
        // Now and then even without news, so that a stop is heard on a slow link; not at
        // all while this connection has pieces of its own to send.
        const int n = p.empty() ? 0 : ::poll(p.data(), p.size(), ecrire ? 0 : 200);
        if (n < 0 && errno != EINTR) {
            if (!erreur)
                erreur = Erreur::systeme(errno);
            arreter();
            break;
        }
        for (size_t i = 0; n > 0 && i < p.size(); ++i) {
            if (!p[i].revents)
                continue;
            Compte r{};
            const ssize_t lu = ::read(p[i].fd, &r, sizeof r);
            if (lu < 0 && errno == EINTR)
                continue;
            if (lu != sizeof r) {
                ::close(qui[i]->compte);
                qui[i]->compte = -1;
                continue;
            }
            entendre(r);
        }
        if (ecrire && !arrete)
            entendre(mien.suivante(c->ctx(), f, src.fd, buf.get(), pas));
        // The next writer, once this connection's write has kept the link busy, while a
        // band is left for it to take once connected.
        // One that cannot be started (no process or pipe to be had) is done without: the
        // others take its pieces.
        if (!arrete && !seul && pieces.partagees() && pieces.restantes() >= bande &&
            int(ecrivains.size()) + 1 < nombre)
            seul = bool(lancer());
        if (!arrete && echange.suivi && !echange.suivi(fait, src.taille)) {
            erreur = Erreur::de(Cause::Annulee);
            arreter();
        }
    }
    bool tousfinis = true;
    for (Ecrivain& e : ecrivains) {
        if (e.compte >= 0)
            ::close(e.compte);
        ::close(e.arret);
        int statut = 0;
        while (::waitpid(e.pid, &statut, 0) < 0 && errno == EINTR) {
        }
        tousfinis = tousfinis && WIFEXITED(statut) &&
                    (WEXITSTATUS(statut) == 0 || WEXITSTATUS(statut) == sansmorceau);
    }
    // A writer gone without a word was stopped from outside: no fault of the station.
    if (!erreur && !tousfinis)
        erreur = arretprocessus();
    return erreur.value_or(Erreur{});
}

// In a process just forked from the copier `copieur`: it dies with the copier, and never
// touches the copier's conversation with the program.
void enfant(pid_t copieur)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != copieur)
        ::_exit(1);
    const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(nul, 0);
    ::dup2(nul, 1);
}

} // namespace copiesmb
