#include "copiesmb.h"

#include "copy/copiedossier.h"
#include "copy/copiefichier.h"
#include "copy/fd.h"

#include <QFile>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <libsmbclient.h>
#include <list>
#include <memory>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace copiesmb {
namespace {

constexpr qint64 tampon = 8 << 20; // the largest write a Samba server takes in one request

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

// Whether the system knows an address for the station's name.
bool resolu(const QString& station)
{
    addrinfo* r = nullptr;
    const addrinfo indices{0, AF_UNSPEC, SOCK_STREAM, 0, 0, nullptr, nullptr, nullptr};
    const int resultat = ::getaddrinfo(station.toUtf8().constData(), "445", &indices, &r);
    if (r)
        ::freeaddrinfo(r);
    return resultat == 0;
}

// What a failure to reach a folder on a station means to the user. The library answers
// "invalid argument" both for a station name that resolves to nothing and for a name the
// server refuses: which one it was is found by resolving the name.
Erreur erreursmb(int e, const QString& station)
{
    if (e == EINVAL) {
        if (!resolu(station))
            return Erreur{Cause::NomInconnu, e, {}};
        return Erreur{Cause::NomRefuse, e, QStringLiteral("nom incorrect ou trop long")};
    }
    // A connection that breaks under a write: the station cut it, as a reset says.
    if (e == EPIPE)
        return Erreur{Cause::ConnexionInterrompue, e, {}};
    return Erreur::systeme(e);
}

// One of the copier's own processes, a writer or a helper, ended without a word.
Erreur arretprocessus()
{
    return Erreur::de(Cause::CopieurIndisponible,
                      QStringLiteral("un processus d'écriture s'est arrêté"));
}

class Contexte {
public:
    explicit Contexte(std::optional<Identite> id) : id_(std::move(id))
    {
        if (id_) {
            domaine_ = id_->domaine.toUtf8();
            utilisateur_ = id_->utilisateur.toUtf8();
            motdepasse_ = id_->motdepasse.toUtf8();
        }
        ctx_ = smbc_new_context();
        if (!ctx_)
            return;
        smbc_setDebug(ctx_, 0);
        smbc_setTimeout(ctx_, delaims);
        // The library sends an echo before reusing its connection, a round trip for each
        // few requests: this process lives for one copy, and a connection that broke fails
        // the request that follows as surely.
        smbc_setFunctionCheckServer(ctx_, [](SMBCCTX*, SMBCSRV*) { return 0; });
        smbc_setOptionUserData(ctx_, this);
        smbc_setFunctionAuthDataWithContext(ctx_, &Contexte::auth);
        // Credentials given are used or refused, never replaced by a guest session.
        if (id_)
            smbc_setOptionNoAutoAnonymousLogin(ctx_, 1);
        if (!smbc_init_context(ctx_)) {
            smbc_free_context(ctx_, 0);
            ctx_ = nullptr;
        }
    }
    ~Contexte()
    {
        if (ctx_)
            smbc_free_context(ctx_, 1);
        motdepasse_.fill('\0');
    }
    Contexte(const Contexte&) = delete;
    Contexte& operator=(const Contexte&) = delete;

    SMBCCTX* ctx() const { return ctx_; }
    bool avecidentite() const { return id_.has_value(); }
    // The share refuses hidden names (a school's `veto files`): the copy's own names show.
    bool visibles() const { return visibles_; }
    void montrer() const { visibles_ = true; }

    int stat(const QByteArray& url, struct stat* st) const
    {
        return smbc_getFunctionStat(ctx_)(ctx_, url.constData(), st);
    }
    int unlink(const QByteArray& url) const
    {
        return smbc_getFunctionUnlink(ctx_)(ctx_, url.constData());
    }
    int rename(const QByteArray& de, const QByteArray& vers) const
    {
        return smbc_getFunctionRename(ctx_)(ctx_, de.constData(), ctx_, vers.constData());
    }

private:
    static void auth(SMBCCTX* c, const char*, const char*, char* wg, int wglen, char* un, int unlen,
                     char* pw, int pwlen)
    {
        auto* self = static_cast<Contexte*>(smbc_getOptionUserData(c));
        auto copier = [](char* vers, int taille, const QByteArray& texte) {
            if (taille <= 0)
                return;
            const int n = std::min<int>(taille - 1, static_cast<int>(texte.size()));
            std::memcpy(vers, texte.constData(), n);
            vers[n] = '\0';
        };
        if (!self->domaine_.isEmpty())
            copier(wg, wglen, self->domaine_);
        if (self->id_) {
            copier(un, unlen, self->utilisateur_);
            copier(pw, pwlen, self->motdepasse_);
            return;
        }
        // Without credentials, a named guest, a user the server maps to its guest account
        // whatever the password (the library sends no empty one): the anonymous null user
        // may not write into a folder it just made. A server that refuses that name is
        // then asked anonymously by the library, as before.
        copier(un, unlen, QByteArrayLiteral("guest"));
        copier(pw, pwlen, QByteArrayLiteral("guest"));
    }

    std::optional<Identite> id_;
    QByteArray domaine_, utilisateur_, motdepasse_;
    SMBCCTX* ctx_ = nullptr;
    mutable bool visibles_ = false;
};

// One smb://station/share/folders/name address, in the forms the library takes.
struct Adresse {
    QString station, partage, nom;
    QByteArray dossier, racinepartage, porte;

    // False when the address lacks a station, a share or a folder.
    bool lire(const QString& url)
    {
        const QString chemin = url.mid(6);
        station = chemin.section(QLatin1Char('/'), 0, 0);
        partage = chemin.section(QLatin1Char('/'), 1, 1);
        const qsizetype barre = url.lastIndexOf(QLatin1Char('/'));
        nom = url.mid(barre + 1);
        // Names travel percent-encoded in the library's addresses.
        auto adresse = [](const QString& texte) { return texte.toUtf8().toPercentEncoding("/:"); };
        dossier = adresse(url.left(barre + 1));
        racinepartage = adresse(QStringLiteral("smb://%1/%2").arg(station, partage));
        porte = adresse(QStringLiteral("smb://%1/").arg(station));
        return !station.isEmpty() && !partage.isEmpty() && chemin.count(QLatin1Char('/')) >= 2;
    }
    QByteArray dans(const QByteArray& n) const { return dossier + n.toPercentEncoding(); }
};

// A name as a share compares names: whatever its case and its form of accents.
QString plier(const char* n)
{
    return QString::fromUtf8(n).normalized(QString::NormalizationForm_C).toCaseFolded();
}

// What one look at a folder saw, kept while a folder's copy writes there: the next files
// need not look again.
struct Vue {
    bool lue = false;
    QSet<QString> plies; // the names folded, and the short names
    // Old files set aside under a name that does not tell whose: only a copy of that
    // file's name knows its own.
    QList<QByteArray> cotes;
    // What killed copies left there, seen and not yet dealt with: the clean-up, which needs
    // the server's time, is still to do.
    bool restes = false;
};

// How old a temporary file of ours must be, by the server's clock, before it is taken for
// a leftover: nothing tells a live one, another computer's copy, from a dead one.
constexpr qint64 delaireste = 30 * 60;

// A live copy's temporary file keeps a fresh date until it has its name: the source's
// dates are set only after.
qint64 recent(const libsmb_file_info& f)
{
    return f.mtime_ts.tv_sec;
}

// What a listing saw of a folder for one name.
struct Releve {
    struct Entree {
        QByteArray nom;
        qint64 date;
    };
    bool vu = false;                  // something there may have the name
    std::optional<qint64> maintenant; // the server's time, by the file `present`
    QList<Entree> restes, anciens;    // temporary files, and this name's old files set aside
};

// Lists the folder of `a`, as seen for the name `nom`; `present`, when given, a file of
// ours just made there, gives the server's time. `vue`, when given, keeps what was seen,
// for the next files copied there. False, with errno set, if the folder cannot be listed.
bool lister(const Contexte& c, const Adresse& a, const QByteArray& present, const QByteArray& nom,
            Vue* vue, Releve& r)
{
    r = {};
    SMBCFILE* d = smbc_getFunctionOpendir(c.ctx())(c.ctx(), a.dossier.constData());
    if (!d)
        return false;
    if (vue)
        *vue = Vue{true, {}, {}};
    const QString plie = plier(nom.constData());
    while (const libsmb_file_info* f = smbc_getFunctionReaddirPlus(c.ctx())(c.ctx(), d)) {
        r.vu = r.vu || (f->name && plier(f->name) == plie) ||
               (f->short_name && *f->short_name && plier(f->short_name) == plie);
        if (vue && f->name) {
            const QByteArray n(f->name);
            if ((n.startsWith(".vitrane-") || n.startsWith("vitrane-")) && n.endsWith(".ancien") &&
                !copie::ancien(n))
                vue->cotes.append(n);
            vue->plies.insert(plier(f->name));
            if (f->short_name && *f->short_name)
                vue->plies.insert(plier(f->short_name));
        }
        if (!f->name || (f->attrs & 0x10)) // folders are never ours
            continue;
        const QByteArray n(f->name);
        if (!present.isEmpty() && n == present)
            r.maintenant = recent(*f);
        else if (copie::temporaire(n))
            r.restes.append({n, recent(*f)});
        else if (copie::ancien(n, nom))
            r.anciens.append({n, recent(*f)});
    }
    smbc_getFunctionClosedir(c.ctx())(c.ctx(), d);
    if (vue)
        vue->restes = !r.restes.isEmpty() || !r.anciens.isEmpty();
    return true;
}

// Puts the old file `ancien`, set aside in the folder of `a`, back under its name `nom`
// when nothing has that name. The library renames onto a taken name by deleting what is
// there: a copy between its two renames (its old file aside, its new one not yet in)
// would lose its new file as it takes the name. Its temporary file, the twin of the old
// one's name, tells it is there: the name is looked at only once that is gone, or old
// by `maintenant`, the server's time.
bool remettre(const Contexte& c, const Adresse& a, const QByteArray& ancien, const QByteArray& nom,
              std::optional<qint64> maintenant)
{
    struct stat st {};
    if (c.stat(a.dans(copie::temporairejumeau(ancien)), &st) == 0 &&
        !(maintenant && st.st_mtime < *maintenant - delaireste))
        return false;
    return c.stat(a.dans(nom), &st) != 0 && errno == ENOENT &&
           c.rename(a.dans(ancien), a.dans(nom)) == 0;
}

// What a copy killed half way may have left in the folder: an old file set aside, which
// goes back in place if nothing took its name, and temporary files, which go once they are
// old. `present`, a file of ours just made there, gives the server's time; `nom`, the
// name being copied or checked. Gives the names put back in place. `semblable`, when
// given, is false only where the listing shows that nothing there can have the name `nom`,
// in any case or as a short name: the one look at the folder spares asking for the file.
// `vue`, when given, keeps what the listing saw, for the next files copied there.
QStringList nettoyer(const Contexte& c, const Adresse& a, const QByteArray& present,
                     const QByteArray& nom, bool effacer, bool* semblable = nullptr,
                     Vue* vue = nullptr)
{
    if (semblable)
        *semblable = true;
    Releve r;
    if (!lister(c, a, present, nom, vue, r))
        return {};
    auto vieux = [&](const Releve::Entree& e) {
        return effacer && r.maintenant && e.date < *r.maintenant - delaireste;
    };
    QStringList remis;
    for (const Releve::Entree& e : r.anciens) {
        const QByteArray original = *copie::ancien(e.nom, nom);
        struct stat st {};
        if (remettre(c, a, e.nom, original, r.maintenant))
            remis << QString::fromUtf8(original);
        else if (vieux(e) && c.stat(a.dans(original), &st) == 0)
            c.unlink(a.dans(e.nom));
    }
    for (const Releve::Entree& e : r.restes)
        if (vieux(e))
            c.unlink(a.dans(e.nom));
    if (vue)
        vue->restes = false;
    if (semblable)
        *semblable = r.vu || remis.contains(QString::fromUtf8(nom));
    return remis;
}

// Whether a station that cut the connection at its start speaks only SMB1, below what
// this client's settings allow: asked again with SMB1 alone, it answers. The setting is
// the process's own: asked only as this copier ends on that failure.
bool ancienprotocole(const Adresse& a, const std::optional<Identite>& id)
{
    Contexte c(id);
    if (!c.ctx() || !smbc_setOptionProtocols(c.ctx(), "NT1", "NT1"))
        return false;
    struct stat st {};
    errno = 0;
    if (c.stat(a.racinepartage, &st) == 0)
        return true;
    // Past the negotiation, any refusal says that it speaks it.
    const int e = errno;
    return e != ECONNABORTED && e != ECONNRESET && e != ECONNREFUSED && e != ETIMEDOUT &&
           e != EHOSTUNREACH && e != ENETUNREACH && e != EHOSTDOWN && e != EPROTONOSUPPORT &&
           e != ENOTSUP && e != EPIPE && e != 0;
}

// Reaches the folder: as a guest or with the credentials given; when a share refuses a
// guest and `demander` is given, asks once and tries again. `vue`, when given: the folder
// is reached by listing it, for the copy of the file `a.nom`, which then need not look
// again; a folder that cannot be listed is reached as any other, and left unseen.
Erreur
joindre(const Adresse& a, std::optional<Identite>& id,
        const std::function<std::optional<Identite>(const QString&, const QString&)>& demander,
        std::unique_ptr<Contexte>& c, const bool* abandon = nullptr, Vue* vue = nullptr)
{
    // Refused at the door (the password), or inside (the share's rights)? Each failed
    // try of a password counts towards locking the account: the door is asked once.
    auto porterefusee = [&] {
        errno = 0;
        SMBCFILE* d = smbc_getFunctionOpendir(c->ctx())(c->ctx(), a.porte.constData());
        const int porte = errno;
        if (d)
            smbc_getFunctionClosedir(c->ctx())(c->ctx(), d);
        return !d && porte == EACCES;
    };
    struct stat st {};
    for (;;) {
        c = std::make_unique<Contexte>(id);
        if (!c->ctx())
            return Erreur::de(Cause::CopieurIndisponible,
                              QStringLiteral("la bibliothèque réseau ne démarre pas"));
        bool porteouverte = false;
        int e = 0;
        if (vue) {
            Releve r;
            if (lister(*c, a, {}, a.nom.toUtf8(), vue, r))
                return {};
            e = errno;
            // A refusal may be the listing's alone, in a folder one may write to but not
            // list: the folder itself is asked for. Any other failure is the answer; a
            // station that does not answer is not waited on twice.
            if (e == EACCES || e == EPERM) {
                if (c->avecidentite()) {
                    if (porterefusee())
                        return Erreur::de(Cause::MotDePasseRefuse);
                    porteouverte = true;
                }
                e = 0;
            }
        }
        if (e == 0) {
            if (c->stat(a.dossier, &st) == 0)
                break;
            e = errno;
        }
        // An empty password is refused as a wrong one is, whatever the library says.
        if (e == EINVAL && id && id->motdepasse.isEmpty())
            return Erreur::de(Cause::MotDePasseRefuse);
        if (e == EACCES || e == EPERM) {
            if (!c->avecidentite()) {
                if (!demander)
                    return Erreur{Cause::IdentificationNecessaire, e, {}};
                // The share wants a user: ask once, then try again as that user.
                id = demander(a.station, a.partage);
                if (id)
                    continue;
                // One word for one cause, as a check says it: nobody could give an
                // account, or the user chose not to.
                if (abandon && *abandon)
                    return Erreur{Cause::Annulee, e, {}};
                return Erreur{Cause::IdentificationNecessaire, e, {}};
            }
            if (!porteouverte && porterefusee())
                return Erreur::de(Cause::MotDePasseRefuse);
            return erreursmb(e, a.station);
        }
        if (e == ENOENT && c->stat(a.racinepartage, &st) != 0 && errno == ENOENT)
            return Erreur{Cause::PartageIntrouvable, ENOENT, {}};
        // The negotiation refused: an old station, not one that is off.
        if ((e == ECONNABORTED || e == ECONNRESET || e == EPROTONOSUPPORT || e == ENOTSUP) &&
            ancienprotocole(a, id))
            return Erreur{Cause::AncienProtocole, e, {}};
        // The library says "connection aborted" also for a name it could not find (a
        // station's own name, when nothing answers the broadcast that asks for it): a
        // station never reached did not cut anything, and may be switched off.
        if ((e == ECONNABORTED || e == ECONNRESET || e == ENETRESET) && !resolu(a.station))
            return Erreur{Cause::StationInjoignable, e, {}};
        return erreursmb(e, a.station);
    }
    if (!S_ISDIR(st.st_mode))
        return Erreur::systeme(ENOTDIR);
    return {};
}

// Creates a temporary file of ours in the folder, under a name no other file has. Open for
// reading too, so that what the server kept can be looked at (a server may refuse to
// tell even the size of a file open for writing only); for writing only where a folder
// takes files it does not let be read back (`lisible` false then).
Erreur creertemporaire(const Contexte& c, const Adresse& a, QByteArray& nom, SMBCFILE*& f,
                       bool* lisible = nullptr)
{
    int acces = lisible ? O_RDWR : O_WRONLY;
    for (int essai = 0; !f; ++essai) {
        nom = copie::nomtemporaire(!c.visibles());
        f = smbc_getFunctionOpen(c.ctx())(c.ctx(), a.dans(nom).constData(),
                                          acces | O_CREAT | O_EXCL, 0644);
        if (f)
            break;
        const int e = errno;
        if (acces == O_RDWR && (e == EACCES || e == EPERM)) {
            acces = O_WRONLY;
            continue;
        }
        // A share that refuses hidden names says it does not find them, in a folder that
        // is there: the copy's names show from then on.
        struct stat st {};
        if (e == ENOENT && !c.visibles() && c.stat(a.dossier, &st) == 0 && S_ISDIR(st.st_mode)) {
            c.montrer();
            continue;
        }
        if (e != EEXIST || essai > 100)
            return erreursmb(e, a.station);
    }
    if (lisible)
        *lisible = acces == O_RDWR;
    return {};
}

// Several writes in flight. A server answers a write only once all of it has arrived, and
// a connection that waits for that answer leaves the link idle: writers of their own, each
// a process with its own connection (the library's contexts are not made to be shared
// between threads), each taking the next piece of the source when it has sent its own and
// reading it ahead of its writes, beside the first connection, which keeps the file open
// and sends pieces too. Memory stays at one write's buffer a writer.
constexpr qint64 bande = tampon;
constexpr int ecrivainsmax = 4;

// Not every server writes a range that starts past the file's current end: some skip it
// and still answer success. Writers out of order need the file's length set first; a
// server that refuses it, or that kept less than was sent all the same, gets this
// station's files in order, by one connection, from then on.
bool enordre = false;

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

} // namespace

Erreur verifier(const QString& url, std::optional<Identite> id, Echange& echange, qint64 place)
{
    Adresse a;
    if (!a.lire(url))
        return Erreur::de(Cause::CheminReseauIncomplet);
    std::unique_ptr<Contexte> c;
    if (Erreur e = joindre(a, id, {}, c))
        return e;
    struct stat st {};
    if (!a.nom.isEmpty() && c->stat(a.dans(a.nom.toUtf8()), &st) == 0 && S_ISDIR(st.st_mode))
        return Erreur::systeme(EISDIR);
    // A file the share takes is the proof that it takes one; it goes at once, and its name
    // is one no real file has. An old file that a killed copy left aside goes back meanwhile.
    if (echange.pret && !echange.pret())
        return Erreur::de(Cause::Annulee);
    QByteArray sonde;
    SMBCFILE* f = nullptr;
    if (Erreur e = creertemporaire(*c, a, sonde, f))
        return e;
    smbc_getFunctionClose(c->ctx())(c->ctx(), f);
    const QStringList remis = nettoyer(*c, a, sonde, a.nom.toUtf8(), false);
    c->unlink(a.dans(sonde));
    // A full share takes an empty file: the room is asked of the server.
    struct statvfs fs {};
    Erreur plein;
    if (smbc_getFunctionStatVFS(c->ctx())(c->ctx(), const_cast<char*>(a.dossier.constData()),
                                          &fs) == 0) {
        // The library gives allocation units: sectors per unit in f_frsize, bytes per
        // sector in f_bsize. An answer that cannot be right (no unit, no disk, more free
        // than there is, more bytes than a number holds) says nothing: some servers give
        // zeros, and their shares are not full.
        qint64 unite = 0, libre = 0;
        const bool sense = fs.f_bsize > 0 && fs.f_frsize > 0 && fs.f_blocks > 0 &&
                           fs.f_bavail <= fs.f_blocks &&
                           !__builtin_mul_overflow(fs.f_frsize, fs.f_bsize, &unite) &&
                           !__builtin_mul_overflow(fs.f_bavail, unite, &libre);
        if (sense && (fs.f_bavail == 0 || libre < place))
            plein = Erreur::systeme(ENOSPC);
    }
    for (const QString& n : remis)
        if (echange.remis)
            echange.remis(n);
    return plein;
}

namespace {

// One file into the folder of `a`, as `a.nom`, over the connection `c` to its station:
// once the turn to send data came.
// The folder was looked at already: only this file's old version, set aside by a killed
// copy, is sought in what was seen, and put back. Gives whether a file may have the name.
bool connaitre(const Contexte& c, const Adresse& a, Vue& vue, const QByteArray& nom,
               QStringList& remis)
{
    for (qsizetype i = 0; i < vue.cotes.size(); ++i)
        if (copie::ancien(vue.cotes[i], nom) == nom) {
            if (remettre(c, a, vue.cotes[i], nom, std::nullopt))
                remis << QString::fromUtf8(nom);
            vue.cotes.removeAt(i);
            break;
        }
    return vue.plies.contains(plier(nom.constData())) || !remis.isEmpty();
}

// Whether the temporary file `f`, just written and open for reading too, holds as many
// bytes as the source; and, when it was written out of order (`relire`), whether its last
// bytes are the source's: a server that skipped a write past the file's end and answered
// success leaves a file too short, or, its length set first, a hole at the end.
bool entier(const Contexte& c, SMBCFILE* f, const copie::Source& src, bool relire)
{
    struct stat st {};
    if (smbc_getFunctionFstat(c.ctx())(c.ctx(), f, &st) != 0 || st.st_size != src.taille)
        return false;
    if (!relire || src.taille == 0)
        return true;
    const qint64 n = std::min<qint64>(src.taille, 64 << 10);
    const qint64 debut = src.taille - n;
    QByteArray vu(n, Qt::Uninitialized), attendu(n, Qt::Uninitialized);
    if (smbc_getFunctionLseek(c.ctx())(c.ctx(), f, debut, SEEK_SET) < 0)
        return false;
    for (qint64 lu = 0; lu < n;) {
        const ssize_t r = smbc_getFunctionRead(c.ctx())(c.ctx(), f, vu.data() + lu, n - lu);
        if (r <= 0)
            return false;
        lu += r;
    }
    ssize_t r = 0;
    do
        r = ::pread(src.fd, attendu.data(), n, debut);
    while (r < 0 && errno == EINTR);
    return r == n && vu == attendu;
}

// `vue`, when given: what is known of that folder, kept up to date. `connu`, when given:
// whether a file may have the name, found by whoever looked at the folder.
Erreur ecrire(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
              const copie::Source& src, Echange& echange, Vue* vue = nullptr,
              std::optional<bool> connu = std::nullopt)
{
    const QString& station = a.station;
    const QByteArray nom = a.nom.toUtf8();
    const QByteArray destination = a.dans(nom);
    struct stat st {};
    QByteArray nomtemporaire;
    SMBCFILE* f = nullptr;
    bool lisible = false;
    if (Erreur e = creertemporaire(*c, a, nomtemporaire, f, &lisible))
        return e;
    // Hidden as the temporary file could be.
    const QByteArray ancien = a.dans(copie::nomancien(nom, !c->visibles(), nomtemporaire));
    // A file of a band or so goes by this connection alone: writers would cost more round
    // trips than they save. What cannot be read back is written in order, by one
    // connection: nothing then starts past the file's end.
    const int nombre =
        enordre || !lisible ? 1 : int(std::clamp<qint64>(src.taille / bande, 1, ecrivainsmax));
    const QByteArray temporaire = a.dans(nomtemporaire);
    auto fermer = smbc_getFunctionClose(c->ctx());
    // A station that stopped answering is not waited on again: what it holds of the copy
    // goes at a later copy's clean-up, and its old file was never touched.
    auto echec = [&](Erreur e) {
        if (e.injoignable())
            return e;
        if (f)
            fermer(c->ctx(), f);
        c->unlink(temporaire);
        return e;
    };
    bool semblable = true;
    QStringList remis;
    if (connu)
        semblable = *connu;
    else if (!vue || !vue->lue || vue->restes)
        remis = nettoyer(*c, a, nomtemporaire, nom, true, &semblable, vue);
    else
        semblable = connaitre(*c, a, *vue, nom, remis);
    for (const QString& n : remis)
        if (echange.remis)
            echange.remis(n);
    bool existe = semblable && c->stat(destination, &st) == 0;
    if (existe && S_ISDIR(st.st_mode))
        return echec(Erreur::systeme(EISDIR));

    qint64 fait = 0;
    if (Erreur e = ecrireensemble(c, f, id, temporaire, src, nombre, echange, station, fait))
        return echec(e);
    if (copie::sourcechangee(src, fait))
        return echec(Erreur::de(Cause::SourceChangee));
    // The file takes the name only as whole as it was sent. Written out of order, it is
    // written again in order, once, before the copy is said to fail.
    if (lisible && !entier(*c, f, src, nombre > 1)) {
        enordre = true;
        const Erreur e = echec(Erreur::de(Cause::FichierIncomplet));
        return nombre > 1 ? ecrire(c, a, id, src, echange, vue, connu) : e;
    }
    const int fermeture = fermer(c->ctx(), f);
    f = nullptr;
    if (fermeture != 0)
        return echec(erreursmb(errno, station));

    // The source's dates, where the server lets us set them, once the file has its name:
    // until then its own date tells other copies that it is alive.
    auto dater = [&] {
        struct timeval dates[2] = {{src.acces.tv_sec, src.acces.tv_nsec / 1000},
                                   {src.modification.tv_sec, src.modification.tv_nsec / 1000}};
        // A share may refuse the change, or take it and keep its own date: looked at
        // after, and said. A station whose disk counts in two seconds is not wrong.
        struct stat apres {};
        if ((smbc_getFunctionUtimes(c->ctx())(c->ctx(), destination.constData(), dates) != 0 ||
             c->stat(destination, &apres) != 0 ||
             std::abs(qint64(apres.st_mtime) - qint64(src.modification.tv_sec)) > 2) &&
            echange.sansdate)
            echange.sansdate();
        return Erreur{};
    };

    if (echange.suivi && !echange.suivi(fait, src.taille))
        return echec(Erreur::de(Cause::Annulee));
    // Another copy of the same name, from another computer, may take the name or set
    // the old file aside between two of these steps: the name is sought again, a few
    // times, before this copy says it lost. The old file this copy set aside goes once a
    // new file has the name, this one or the other copy's.
    // A file the other copy holds open for a moment (its dates being set, or the old
    // file put back) is waited for.
    auto occupe = [](int e, int essai) {
        if (e != EBUSY && e != ETXTBSY)
            return false;
        ::usleep(useconds_t(20000 * (essai + 1)));
        return true;
    };
    bool decote = false;
    auto fini = [&](Erreur e) {
        struct stat la {};
        // Failed, and the name left empty meanwhile: the old file goes back, never lost.
        if (decote && e && c->stat(destination, &la) != 0 && errno == ENOENT &&
            c->rename(ancien, destination) == 0)
            decote = false;
        for (int essai = 0; decote && essai < 8; ++essai)
            if (c->unlink(ancien) == 0 || !occupe(errno, essai))
                break;
        return e ? echec(e) : dater();
    };
    for (int essai = 0;; ++essai) {
        if (essai == 20) {
            // Lost to the other copy, unless the name is free now.
            struct stat la {};
            if (c->stat(destination, &la) != 0 && c->rename(temporaire, destination) == 0)
                return fini({});
            return fini(Erreur::de(Cause::Remplacee));
        }
        if (!existe) {
            if (c->rename(temporaire, destination) == 0)
                return fini({});
            // Something took the name since the folder was looked at, which may be a turn
            // ago. The library replaces a file there by deleting it; what it cannot delete
            // is replaced as any old file, or, a folder, left alone.
            const int e = errno;
            if (occupe(e, essai))
                continue;
            if (e != EEXIST)
                return fini(erreursmb(e, station));
            // The library deleted what was there (which may be the other copy's new file),
            // then could not rename; or the other copy holds the name for a moment: the
            // name is sought again, once the other copy has had time to end.
            if (c->stat(destination, &st) != 0) {
                ::usleep(useconds_t(5000 * (essai + 1)));
                continue;
            }
            if (S_ISDIR(st.st_mode))
                return fini(Erreur::systeme(EISDIR));
            existe = true;
        }
        // The library replaces by deleting first: set the old file aside instead, and put
        // it back if the new one cannot take its place.
        if (!decote) {
            if (c->rename(destination, ancien) != 0) {
                const int e = errno;
                // Gone meanwhile: set aside, or replaced, by the other copy.
                if (occupe(e, essai))
                    continue;
                if (e != ENOENT)
                    return fini(erreursmb(e, station));
                existe = c->stat(destination, &st) == 0;
                continue;
            }
            decote = true;
        }
        if (c->rename(temporaire, destination) == 0)
            return fini({});
        const int e = errno;
        if (occupe(e, essai))
            continue;
        if (e != EEXIST) {
            c->rename(ancien, destination);
            decote = false;
            return fini(erreursmb(e, station));
        }
        // The other copy's file took the name meanwhile: it is as new as this one.
        if (c->stat(destination, &st) == 0)
            return fini(Erreur::de(Cause::Remplacee));
        existe = false;
    }
}

// Small files of a folder go several at once, each by a connection of its own: a small
// file costs round trips more than bytes, and one connection waits out each of them in
// turn. Each helper is a process (the library's contexts are not made to be shared
// between threads) that takes one file at a time: the source's descriptor, the folder's
// address, the name, and whether a file may have that name; it answers with the end.
class Equipe {
public:
    static constexpr int aides = 3;
    static constexpr int parcopie = 2; // files given to one helper before its answer

    // Copies one file over the copy's own connection: the source, the folder's address,
    // the name, whether a file may have it; and the file's dates not kept, told to
    // `sansdate`.
    using Seul = std::function<Erreur(int, const QByteArray&, const QByteArray&, bool,
                                      const std::function<void()>& sansdate)>;

    // `arret`: the folder's stop, which the helpers hear too (its descriptor is theirs
    // across the fork): a file under way is undone, and none is begun after it.
    Equipe(const Adresse& a, const std::optional<Identite>& id, const Arret* arret, Seul seul)
        : a_(a), id_(id), arret_(arret), seul_(std::move(seul))
    {
    }
    // Hears the program while helpers are waited for, and tells it the copy goes on: its
    // stop must not wait for a file to end. Set by the target for the file it hands on.
    std::function<void()> ecouter;
    ~Equipe()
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
    Equipe(const Equipe&) = delete;
    Equipe& operator=(const Equipe&) = delete;

    // Hands a file on; false if no helper could take it, to copy it here instead.
    bool confier(int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                 copie::Cible::Fin fin, const std::function<void()>& sansdate)
    {
        if (aides_.size() < size_t(aides) && !complete_ && !demarrer())
            complete_ = true;
        const int vivantes = int(
            std::count_if(aides_.begin(), aides_.end(), [](const Aide& x) { return x.fd >= 0; }));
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

    // Hears helpers' answers until no more than `reste` files are on their way.
    void attendre(int reste)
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

private:
    // A file handed to a helper, until its end is told.
    struct Confie {
        copie::Cible::Fin fin;
        Fd source; // kept to copy it here if the helper cannot reach the station
        QByteArray dossier, nom;
        bool semblable;
        std::function<void()> sansdate;
    };
    struct Aide {
        pid_t pid;
        int fd;
        std::list<Confie> fins; // moved without copies, unlike a deque
    };

    // What a helper answers when the station refuses it a connection of its own (one
    // that takes a single connection): its files go over the copy's own.
    static constexpr char sansconnexion[] = "sans-connexion";

    // A helper gone: what it held fails, the others go on; `ici`: it could not reach
    // the station, and its files are copied here instead.
    void perdre(Aide& x, bool ici = false)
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

    void entendre(Aide& x)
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

    bool demarrer()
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

    [[noreturn]] void servir(int fd)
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

    const Adresse a_;
    const std::optional<Identite>& id_;
    const Arret* arret_;
    const Seul seul_;
    std::vector<Aide> aides_;
    bool complete_ = false; // no more helpers can be started
    int enroute_ = 0;
};

// A share's folder as the target of a folder's copy: the folders it goes into, as
// addresses, over the one connection.
class CibleSmb : public copie::Cible {
public:
    CibleSmb(Contexte* c, const Adresse& a, const std::optional<Identite>& id, const Arret* arret)
        : c_(c), a_(a), id_(id),
          equipe_(a, id, arret,
                  [this](int source, const QByteArray& dossier, const QByteArray& nom,
                         bool semblable, const std::function<void()>& sansdate) {
                      return copierici(source, dossier, nom, semblable, sansdate);
                  })
    {
        pile_.push_back({a.dossier, {}});
    }
    Erreur entrer(const QByteArray& nom, mode_t mode) override
    {
        if (Erreur e = barre(nom))
            return e;
        const QByteArray dossier = pile_.back().dossier + nom.toPercentEncoding();
        struct stat st {};
        // A folder just made holds nothing: no need to look in it.
        Vue vue{true, {}, {}};
        if (smbc_getFunctionMkdir(c_->ctx())(c_->ctx(), dossier.constData(),
                                             (mode & 0777) | S_IRWXU) != 0) {
            const int e = errno;
            if (e != EEXIST)
                return erreursmb(e, a_.station);
            if (c_->stat(dossier, &st) != 0)
                return erreursmb(errno, a_.station);
            if (!S_ISDIR(st.st_mode))
                return Erreur::de(Cause::EstUnFichier);
            vue = Vue{};
        }
        pile_.push_back({dossier + '/', std::move(vue)});
        return {};
    }
    void sortir() override { pile_.pop_back(); }
    void copier(int source, const QByteArray& nom, const Conduite& conduite, Fin fin) override
    {
        if (Erreur e = barre(nom)) {
            fin(e);
            return;
        }
        struct stat st {};
        if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < petit &&
            confier(source, nom, conduite, fin))
            return;
        fin(copierun(source, nom, conduite));
    }
    void achever() override { equipe_.attendre(0); }

private:
    // A file below this size goes to a helper: one that goes by several writers already
    // keeps the link busy on its own.
    static constexpr qint64 petit = bande;

    // The folder looked at, if not yet, then the file handed to a helper.
    bool confier(int source, const QByteArray& nom, const Conduite& conduite, const Fin& fin)
    {
        Niveau& n = pile_.back();
        Adresse a = a_;
        a.dossier = n.dossier;
        a.nom = QString::fromUtf8(nom);
        if (!n.vue.lue) {
            // A file of ours, just made, gives the server's time to tell leftovers by.
            QByteArray sonde;
            SMBCFILE* f = nullptr;
            if (creertemporaire(*c_, a, sonde, f))
                return false;
            smbc_getFunctionClose(c_->ctx())(c_->ctx(), f);
            bool semblable = true;
            const QStringList remis = nettoyer(*c_, a, sonde, nom, true, &semblable, &n.vue);
            c_->unlink(a.dans(sonde));
            for (const QString& r : remis)
                if (conduite.remis)
                    conduite.remis(r);
            if (!n.vue.lue)
                return false;
        }
        QStringList remis;
        const bool semblable = connaitre(*c_, a, n.vue, nom, remis);
        for (const QString& r : remis)
            if (conduite.remis)
                conduite.remis(r);
        // A later name that the share takes for this one finds it there.
        n.vue.plies.insert(plier(nom.constData()));
        // The program's stop is heard as each file ends, and while helpers are waited for.
        equipe_.ecouter = [&conduite] {
            if (conduite.avance)
                conduite.avance(0, 0);
        };
        return equipe_.confier(
            source, n.dossier, nom, semblable,
            [fin, &conduite](const Erreur& e) {
                if (conduite.avance)
                    conduite.avance(0, 0);
                fin(e);
            },
            conduite.sansdate);
    }

    Erreur copierun(int source, const QByteArray& nom, const Conduite& conduite)
    {
        copie::Source src;
        if (Erreur e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src))
            return e;
        Adresse a = a_;
        a.dossier = pile_.back().dossier;
        a.nom = QString::fromUtf8(nom);
        Echange echange;
        echange.suivi = [&conduite](qint64 fait, qint64 total) {
            if (conduite.avance)
                conduite.avance(fait, total);
            return !conduite.arretee();
        };
        echange.remis = conduite.remis;
        echange.sansdate = conduite.sansdate;
        if (echange.suivi && !echange.suivi(0, src.taille))
            return Erreur::de(Cause::Annulee);
        Vue& vue = pile_.back().vue;
        const Erreur e = ecrire(c_, a, id_, src, echange, &vue);
        if (vue.lue)
            vue.plies.insert(plier(nom.constData()));
        return e;
    }

    // A name with a backslash, which a share reads as a folder's separator: refused before
    // it is sent, as the characters Windows forbids in a line are.
    static Erreur barre(const QByteArray& nom)
    {
        if (nom.contains('\\'))
            return Erreur::de(Cause::NomRefuse, QStringLiteral("caractère « \\ » interdit"));
        return {};
    }

    // A file a helper could not copy, over this connection, in the folder it was given.
    Erreur copierici(int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                     const std::function<void()>& sansdate)
    {
        copie::Source src;
        if (Erreur e = copie::ouvrirsource(QStringLiteral("/proc/self/fd/%1").arg(source), src))
            return e;
        Adresse a = a_;
        a.dossier = dossier;
        a.nom = QString::fromUtf8(nom);
        Echange echange;
        echange.sansdate = sansdate;
        return ecrire(c_, a, id_, src, echange, nullptr, semblable);
    }

    struct Niveau {
        QByteArray dossier;
        Vue vue;
    };
    Contexte* c_;
    const Adresse a_;
    const std::optional<Identite>& id_;
    std::vector<Niveau> pile_;
    Equipe equipe_;
};

} // namespace

Erreur copier(const QString& source, const QString& url, std::optional<Identite> id,
              Echange& echange)
{
    copie::Source src;
    if (Erreur e = copie::ouvrirsource(source, src))
        return e;

    Adresse a;
    if (!a.lire(url) || a.nom.isEmpty())
        return Erreur::de(Cause::CheminReseauIncomplet);

    if (echange.suivi && !echange.suivi(0, src.taille))
        return Erreur::de(Cause::Annulee);

    // The folder is looked at once, as it is reached.
    std::unique_ptr<Contexte> c;
    Vue vue;
    if (Erreur e = joindre(a, id, echange.identite, c, &echange.abandon, &vue))
        return e;
    if (echange.pret && !echange.pret())
        return Erreur::de(Cause::Annulee);
    return ecrire(c.get(), a, id, src, echange, &vue);
}

Erreur copierdossier(const QString& source, const QString& url, std::optional<Identite> id,
                     Echange& echange, copie::ResultatDossier& resultat,
                     const QList<copie::ResultatDossier::Element>& seulement)
{
    resultat = {};
    const int fd =
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Erreur::de(Cause::SourceIntrouvable) : Erreur::systeme(errno);
    Fd src(fd);

    Adresse a;
    if (!a.lire(url) || a.nom.isEmpty())
        return Erreur::de(Cause::CheminReseauIncomplet);
    std::unique_ptr<Contexte> c;
    if (Erreur e = joindre(a, id, echange.identite, c, &echange.abandon))
        return e;

    // The walk is told to stop by the progress, which hears the program.
    Arret arret;
    Conduite conduite;
    conduite.arret = &arret;
    conduite.pret = echange.pret;
    conduite.avance = [&](qint64 fait, qint64 total) {
        if (echange.suivi && !echange.suivi(fait, total))
            arret.declencher();
    };
    conduite.fichiers = echange.fichiers;
    conduite.remis = echange.remis;
    conduite.sansdate = echange.sansdate;
    CibleSmb cible(c.get(), a, id, &arret);
    return copie::copierarbre(src.get(), a.nom.toUtf8(), cible, conduite, resultat, seulement);
}

} // namespace copiesmb
