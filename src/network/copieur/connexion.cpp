#include "connexion.h"

#include "copiesmb.h"
#include "restes.h"

#include <cerrno>
#include <netdb.h>

namespace copiesmb {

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

namespace {

// Refused at the door (the password), or inside (the share's rights)? Each failed try of
// a password counts towards locking the account: the door is asked once.
bool porterefusee(const Contexte& c, const Adresse& a)
{
    errno = 0;
    SMBCFILE* d = smbc_getFunctionOpendir(c.ctx())(c.ctx(), a.porte.constData());
    const int porte = errno;
    if (d)
        smbc_getFunctionClosedir(c.ctx())(c.ctx(), d);
    return !d && porte == EACCES;
}

// What the failure `e` to reach the folder means; nothing when the user was asked for an
// account, now in `id`, to try. `porteouverte`: the door let these credentials in.
std::optional<Erreur> echecjoindre(const Contexte& c, const Adresse& a, std::optional<Identite>& id,
                                   const Demande& demander, const bool* abandon, bool porteouverte,
                                   int e)
{
    // An empty password is refused as a wrong one is, whatever the library says.
    if (e == EINVAL && id && id->motdepasse.isEmpty())
        return Erreur::de(Cause::MotDePasseRefuse);
    if (e == EACCES || e == EPERM) {
        if (!c.avecidentite()) {
            if (!demander)
                return Erreur{Cause::IdentificationNecessaire, e, {}};
            // The share wants a user: ask once, then try again as that user.
            id = demander(a.station, a.partage);
            if (id)
                return std::nullopt;
            // One word for one cause, as a check says it: nobody could give an
            // account, or the user chose not to.
            if (abandon && *abandon)
                return Erreur{Cause::Annulee, e, {}};
            return Erreur{Cause::IdentificationNecessaire, e, {}};
        }
        if (!porteouverte && porterefusee(c, a))
            return Erreur::de(Cause::MotDePasseRefuse);
        return erreursmb(e, a.station);
    }
    struct stat st {};
    if (e == ENOENT && c.stat(a.racinepartage, &st) != 0 && errno == ENOENT)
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

} // namespace

// Reaches the folder: as a guest or with the credentials given; when a share refuses a
// guest and `demander` is given, asks once and tries again. `vue`, when given: the folder
// is reached by listing it, for the copy of the file `a.nom`, which then need not look
// again; a folder that cannot be listed is reached as any other, and left unseen.
Erreur joindre(const Adresse& a, std::optional<Identite>& id, const Demande& demander,
               std::unique_ptr<Contexte>& c, const bool* abandon, Vue* vue)
{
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
                    if (porterefusee(*c, a))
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
        if (std::optional<Erreur> echec =
                echecjoindre(*c, a, id, demander, abandon, porteouverte, e))
            return *echec;
    }
    if (!S_ISDIR(st.st_mode))
        return Erreur::systeme(ENOTDIR);
    return {};
}

} // namespace copiesmb
