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

// One file into the folder of `a`, as `a.nom`, over the connection `c` to its station:
// once the turn to send data came.
// `vue`, when given: what is known of that folder, kept up to date. `connu`, when given:
// whether a file may have the name, found by whoever looked at the folder.
Erreur ecrire(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
              const copie::Source& src, Echange& echange, Vue* vue, std::optional<bool> connu)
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

} // namespace copiesmb
