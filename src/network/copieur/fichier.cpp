#include "fichier.h"

#include "copiesmb.h"
#include "copy/copiefichier.h"
#include "ecrivains.h"
#include "restes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace copiesmb {

// Creates a temporary file of ours in the folder, under a name no other file has. Open for
// reading too, so that what the server kept can be looked at (a server may refuse to
// tell even the size of a file open for writing only); for writing only where a folder
// takes files it does not let be read back (`lisible` false then).
Erreur creertemporaire(const Contexte& c, const Adresse& a, QByteArray& nom, SMBCFILE*& f,
                       bool* lisible)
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

namespace {

// A file the other copy holds open for a moment (its dates being set, or the old file put
// back) is waited for.
bool occupe(int e, int essai)
{
    if (e != EBUSY && e != ETXTBSY)
        return false;
    ::usleep(useconds_t(20000 * (essai + 1)));
    return true;
}

// One file's temporary file, written, then given the name.
class Ecriture {
public:
    Ecriture(Contexte* c, const Adresse& a, const copie::Source& src, Echange& echange)
        : c_(c), station_(a.station), nom_(a.nom.toUtf8()), destination_(a.dans(nom_)), src_(src),
          echange_(echange)
    {
    }
    ~Ecriture()
    {
        if (f_)
            c_->fermer(f_);
    }
    Ecriture(const Ecriture&) = delete;
    Ecriture& operator=(const Ecriture&) = delete;

    Erreur commencer(const Adresse& a, Vue* vue, std::optional<bool> connu, int& nombre);
    bool ajour() const { return ajour_; }
    Erreur envoyer(const std::optional<Identite>& id, int nombre, bool& refaire);
    Erreur nommer();

private:
    Erreur echec(Erreur e);
    // Waits for the turn to send data, where the copy has one to wait for.
    bool tour() const { return !echange_.pret || echange_.pret(); }
    Erreur regarder(bool semblable, const QStringList& remis);
    // Whether the station's file of the source's size holds the source's bytes.
    bool memes();
    Erreur dater();
    Erreur fini(Erreur e);
    // One more try at the name; nothing while the renames go on.
    std::optional<Erreur> essayer(int essai);

    Contexte* c_;
    const QString& station_;
    const QByteArray nom_, destination_;
    const copie::Source& src_;
    Echange& echange_;
    QByteArray temporaire_, ancien_;
    SMBCFILE* f_ = nullptr;
    bool lisible_ = false;
    bool existe_ = false;
    bool decote_ = false; // the old file is set aside
    bool ajour_ = false;  // the station already holds the file: nothing to send
    qint64 fait_ = 0;
};

// A station that stopped answering is not waited on again: what it holds of the copy
// goes at a later copy's clean-up, and its old file was never touched.
Erreur Ecriture::echec(Erreur e)
{
    if (e.injoignable()) {
        f_ = nullptr;
        return e;
    }
    if (f_)
        c_->fermer(f_);
    f_ = nullptr;
    c_->unlink(temporaire_);
    return e;
}

Erreur Ecriture::commencer(const Adresse& a, Vue* vue, std::optional<bool> connu, int& nombre)
{
    // Whether a file may have the name: told by the copy, or known from the folder's look,
    // which then needs no file of ours there; else the look and its clean-up come once
    // the temporary file gives the server's time.
    std::optional<bool> semblable = connu;
    QStringList remis;
    if (!semblable && vue && vue->lue && !vue->restes)
        semblable = connaitre(*c_, a, *vue, nom_, remis);
    // A file already there as it is is found before anything is made: nothing is sent.
    if (semblable) {
        if (Erreur e = regarder(*semblable, remis); e || ajour_)
            return e;
    }
    // Something is to be written: its turn first.
    if (!tour())
        return Erreur::de(Cause::Annulee);
    QByteArray nomtemporaire;
    if (Erreur e = creertemporaire(*c_, a, nomtemporaire, f_, &lisible_))
        return e;
    temporaire_ = a.dans(nomtemporaire);
    // Hidden as the temporary file could be.
    ancien_ = a.dans(copie::nomancien(nom_, !c_->visibles(), nomtemporaire));
    // A file of a band or so goes by this connection alone: writers would cost more round
    // trips than they save. What cannot be read back is written in order, by one
    // connection: nothing then starts past the file's end.
    // Copies that send at once share the link: each opens its part of the writers.
    const int permis = std::max(1, ecrivainsmax / std::max(1, echange_.ensemble));
    nombre = enordre || !lisible_ ? 1 : int(std::clamp<qint64>(src_.taille / bande, 1, permis));
    if (semblable)
        return {};
    bool vu = true;
    remis = nettoyer(*c_, a, nomtemporaire, nom_, true, &vu, vue);
    Erreur e = regarder(vu, remis);
    // Already there as it is: the temporary file goes.
    return e || ajour_ ? echec(e) : Erreur{};
}

// What is at the destination's name, where a file may have it (`semblable`), once the
// old files put back (`remis`) are told: a folder there is no place for the copy; the file
// itself, as the copy would leave it, needs nothing sent.
Erreur Ecriture::regarder(bool semblable, const QStringList& remis)
{
    for (const QString& n : remis)
        if (echange_.remis)
            echange_.remis(n);
    struct stat st {};
    existe_ = semblable && c_->stat(destination_, &st) == 0;
    if (existe_ && S_ISDIR(st.st_mode))
        return Erreur::systeme(EISDIR);
    // Reading the station's file back moves as much as sending it: its turn first.
    if (existe_ && S_ISREG(st.st_mode) && !echange_.toujours && echange_.comparer &&
        st.st_size == src_.taille && !tour())
        return Erreur::de(Cause::Annulee);
    ajour_ = existe_ && S_ISREG(st.st_mode) && !echange_.toujours &&
             (echange_.comparer ? st.st_size == src_.taille && memes()
                                : copie::ajour(src_, st.st_size, st.st_mtim));
    return {};
}

bool Ecriture::memes()
{
    SMBCFILE* f = smbc_getFunctionOpen(c_->ctx())(c_->ctx(), destination_.constData(), O_RDONLY, 0);
    // What cannot be read back is sent.
    if (!f)
        return false;
    // Reads as large as a writer's writes (8 Mio): few round trips; the library cuts each
    // into the requests the server takes.
    const bool memes = copie::memesoctets(
        src_.fd,
        [this, f](char* ou, qint64 n, qint64 position) -> qint64 {
            if (smbc_getFunctionLseek(c_->ctx())(c_->ctx(), f, position, SEEK_SET) < 0)
                return -1;
            return smbc_getFunctionRead(c_->ctx())(c_->ctx(), f, ou, size_t(n));
        },
        src_.taille, bande, [this] { return !echange_.suivi || echange_.suivi(0, src_.taille); });
    c_->fermer(f);
    // A source that changed meanwhile is sent, and its copy says so.
    return memes && !copie::sourcechangee(src_, src_.taille);
}

// `refaire`: written out of order and not whole, to be written again in order.
Erreur Ecriture::envoyer(const std::optional<Identite>& id, int nombre, bool& refaire)
{
    refaire = false;
    if (Erreur e = ecrireensemble(c_, f_, id, temporaire_, src_, nombre, echange_, station_, fait_))
        return echec(e);
    if (copie::sourcechangee(src_, fait_))
        return echec(Erreur::de(Cause::SourceChangee));
    // The file takes the name only as whole as it was sent. Written out of order, it is
    // written again in order, once, before the copy is said to fail.
    if (lisible_ && !entier(*c_, f_, src_, nombre > 1)) {
        enordre = true;
        refaire = nombre > 1;
        return echec(Erreur::de(Cause::FichierIncomplet));
    }
    const int fermeture = c_->fermer(f_);
    f_ = nullptr;
    if (fermeture != 0)
        return echec(erreursmb(errno, station_));
    if (echange_.suivi && !echange_.suivi(fait_, src_.taille))
        return echec(Erreur::de(Cause::Annulee));
    return {};
}

// The source's dates, where the server lets us set them, once the file has its name:
// until then its own date tells other copies that it is alive.
Erreur Ecriture::dater()
{
    struct timeval dates[2] = {{src_.acces.tv_sec, src_.acces.tv_nsec / 1000},
                               {src_.modification.tv_sec, src_.modification.tv_nsec / 1000}};
    // A share may refuse the change, or take it and keep its own date: looked at
    // after, and said. A station whose disk counts in two seconds is not wrong.
    struct stat apres {};
    if ((smbc_getFunctionUtimes(c_->ctx())(c_->ctx(), destination_.constData(), dates) != 0 ||
         (!echange_.datesapres && (c_->stat(destination_, &apres) != 0 ||
                                   !copie::dategardee(src_.modification, apres.st_mtime)))) &&
        echange_.sansdate)
        echange_.sansdate();
    return Erreur{};
}

Erreur Ecriture::fini(Erreur e)
{
    struct stat la {};
    // Failed, and the name left empty meanwhile: the old file goes back, never lost.
    if (decote_ && e && c_->stat(destination_, &la) != 0 && errno == ENOENT &&
        c_->rename(ancien_, destination_) == 0)
        decote_ = false;
    for (int essai = 0; decote_ && essai < 8; ++essai)
        if (c_->unlink(ancien_) == 0 || !occupe(errno, essai))
            break;
    return e ? echec(e) : dater();
}

// Another copy of the same name, from another computer, may take the name or set the old
// file aside between two of these steps: the name is sought again, a few times, before
// this copy says it lost. The old file this copy set aside goes once a new file has the
// name, this one or the other copy's.
Erreur Ecriture::nommer()
{
    for (int essai = 0;; ++essai) {
        if (essai == 20) {
            // Lost to the other copy, unless the name is free now.
            struct stat la {};
            if (c_->stat(destination_, &la) != 0 && c_->rename(temporaire_, destination_) == 0)
                return fini({});
            return fini(Erreur::de(Cause::Remplacee));
        }
        if (std::optional<Erreur> e = essayer(essai))
            return fini(*e);
    }
}

std::optional<Erreur> Ecriture::essayer(int essai)
{
    struct stat st {};
    if (!existe_) {
        if (c_->rename(temporaire_, destination_) == 0)
            return Erreur{};
        // Something took the name since the folder was looked at, which may be a turn
        // ago. The library replaces a file there by deleting it; what it cannot delete
        // is replaced as any old file, or, a folder, left alone.
        const int e = errno;
        if (occupe(e, essai))
            return std::nullopt;
        if (e != EEXIST)
            return erreursmb(e, station_);
        // The library deleted what was there (which may be the other copy's new file),
        // then could not rename; or the other copy holds the name for a moment: the
        // name is sought again, once the other copy has had time to end.
        if (c_->stat(destination_, &st) != 0) {
            ::usleep(useconds_t(5000 * (essai + 1)));
            return std::nullopt;
        }
        if (S_ISDIR(st.st_mode))
            return Erreur::systeme(EISDIR);
        existe_ = true;
    }
    // The library replaces by deleting first: set the old file aside instead, and put
    // it back if the new one cannot take its place.
    if (!decote_) {
        if (c_->rename(destination_, ancien_) != 0) {
            const int e = errno;
            // Gone meanwhile: set aside, or replaced, by the other copy.
            if (occupe(e, essai))
                return std::nullopt;
            if (e != ENOENT)
                return erreursmb(e, station_);
            existe_ = c_->stat(destination_, &st) == 0;
            return std::nullopt;
        }
        decote_ = true;
    }
    if (c_->rename(temporaire_, destination_) == 0)
        return Erreur{};
    const int e = errno;
    if (occupe(e, essai))
        return std::nullopt;
    if (e != EEXIST) {
        c_->rename(ancien_, destination_);
        decote_ = false;
        return erreursmb(e, station_);
    }
    // The other copy's file took the name meanwhile: it is as new as this one.
    if (c_->stat(destination_, &st) == 0)
        return Erreur::de(Cause::Remplacee);
    existe_ = false;
    return std::nullopt;
}

} // namespace

// One file into the folder of `a`, as `a.nom`, over the connection `c` to its station:
// once the turn to send data came.
// `vue`, when given: what is known of that folder, kept up to date. `connu`, when given:
// whether a file may have the name, found by whoever looked at the folder.
Erreur ecrire(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
              const copie::Source& src, Echange& echange, Vue* vue, std::optional<bool> connu)
{
    bool refaire = false;
    {
        Ecriture ecriture(c, a, src, echange);
        int nombre = 1;
        if (Erreur e = ecriture.commencer(a, vue, connu, nombre))
            return e;
        if (ecriture.ajour()) {
            if (echange.ajour)
                echange.ajour();
            return {};
        }
        Erreur e = ecriture.envoyer(id, nombre, refaire);
        if (!e)
            return ecriture.nommer();
        if (!refaire)
            return e;
    }
    return ecrire(c, a, id, src, echange, vue, connu);
}

} // namespace copiesmb
