#include "copiesmb.h"

#include "cible.h"
#include "connexion.h"
#include "copy/copiedossier.h"
#include "copy/copiefichier.h"
#include "copy/fd.h"
#include "fichier.h"
#include "restes.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace copiesmb {

Erreur verifier(const QString& url, std::optional<Identite> id, Echange& echange, qint64 place)
{
    Adresse a;
    if (!a.lire(url))
        return Erreur::de(Cause::CheminReseauIncomplet);
    std::unique_ptr<Contexte> c;
    if (Erreur e = joindre(a, id, {}, c))
        return e;
    struct stat st {};
    const bool existe = !a.nom.isEmpty() && c->stat(a.dans(a.nom.toUtf8()), &st) == 0;
    if (existe && S_ISDIR(st.st_mode))
        return Erreur::systeme(EISDIR);
    // The chosen file already there as a copy would leave it: said, once the folder is
    // known to take a file all the same.
    const bool ajour = existe && echange.empreinte && S_ISREG(st.st_mode) &&
                       copie::ajour(*echange.empreinte, st.st_size, st.st_mtim);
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
    if (!plein && ajour && echange.ajour)
        echange.ajour();
    return plein;
}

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
    // The turn to send is taken only if something is to be sent (`echange.pret`).
    const Erreur e = ecrire(c.get(), a, id, src, echange, &vue);
    c->laisser();
    return e;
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
    // No turn asked before the walk: the target asks for one before its first file to send,
    // and a folder the station already holds whole is looked at without waiting for one.
    conduite.avance = [&](qint64 fait, qint64 total) {
        if (echange.suivi && !echange.suivi(fait, total))
            arret.declencher();
    };
    conduite.fichiers = echange.fichiers;
    conduite.remis = echange.remis;
    conduite.sansdate = echange.sansdate;
    CibleSmb cible(c.get(), a, id, &arret, echange.ecoute, echange.toujours, echange.comparer,
                   echange.pret, echange.ensemble);
    const Erreur e =
        copie::copierarbre(src.get(), a.nom.toUtf8(), cible, conduite, resultat, seulement);
    c->laisser();
    return e;
}

} // namespace copiesmb
