// The network copier: copies one file onto one smb:// address for the program, which
// starts it and talks to it through its standard input and output (see reseau.cpp).
#include "canal.h"
#include "copiesmb.h"
#include "lecture.h"
#include "network/identites.h"
#include "network/protocole.h"
#include "ouvrier.h"
#include "pair.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

using canal::arrete;
using canal::envoyer;
using canal::identite;
using canal::lire;
using canal::rompu;
using protocole::Verbe;

const Erreur incorrecte =
    Erreur::de(Cause::CopieurIndisponible, QStringLiteral("demande incorrecte du programme"));

// What a folder's copy, or a collection, did: what was not copied, path by path, then
// the counts.
void dire(const copie::ResultatDossier& r)
{
    auto element = [](const char* genre, const copie::ResultatDossier::Element& x) {
        envoyer(protocole::ligne(Verbe::Element,
                                 {genre, x.chemin.toUtf8(), x.erreur.cle(),
                                  QByteArray::number(x.erreur.errnum), x.erreur.detail.toUtf8()}));
    };
    for (const auto& x : r.echecs)
        element(x.dossier ? "dossier" : "echec", x);
    for (const auto& x : r.ecartes)
        element("ecarte", x);
    envoyer(protocole::ligne(Verbe::Dossier,
                             {QByteArray::number(r.fichiers), QByteArray::number(r.copies),
                              QByteArray::number(r.octets), r.entier ? "1" : "0",
                              QByteArray::number(r.ajour)}));
}

// A folder's copy: the paths to copy again come first, then the copy; what was not copied
// is told path by path before the end.
Erreur copierdossier(qint64 reprises, const QString& source, const QString& url,
                     const std::optional<Identite>& id, copiesmb::Echange& echange)
{
    QList<copie::ResultatDossier::Element> seulement;
    while (seulement.size() < reprises) {
        const auto m = lire(true);
        if (!m || m->verbe == Verbe::Annuler)
            return Erreur::de(Cause::Annulee);
        if (m->verbe != Verbe::Reprise)
            return incorrecte;
        seulement.append({m->texte(0), Erreur::depuiscle(m->mots[2], 0, {}), m->oui(1)});
    }
    copie::ResultatDossier r;
    const Erreur e = copiesmb::copierdossier(source, url, id, echange, r, seulement);
    dire(r);
    return e;
}

// A collection: the patterns come first, then the reading; what was not brought back is
// told path by path, with the folder made, before the end.
Erreur ramasser(qint64 motifs, const QString& vers, const QString& nom, const QString& url,
                const std::optional<Identite>& id, copiesmb::Echange& echange)
{
    QStringList liste;
    while (liste.size() < motifs) {
        const auto m = lire(true);
        if (!m || m->verbe == Verbe::Annuler)
            return Erreur::de(Cause::Annulee);
        if (m->verbe != Verbe::Motif)
            return incorrecte;
        liste << m->texte(0);
    }
    copie::ResultatDossier r;
    const Erreur e = copiesmb::ramasser(url, liste, vers, nom, id, echange, r);
    if (!r.ou.isEmpty())
        envoyer(protocole::ligne(Verbe::Range, {QFile::encodeName(r.ou)}));
    dire(r);
    return e;
}

// The copier's side of the conversation: what the copy asks of the program.
void brancher(copiesmb::Echange& echange)
{
    // The program's words, heard with the copy's own work.
    echange.ecoute = STDIN_FILENO;
    echange.suivi = [](qint64 fait, qint64 total) {
        canal::annoncer(Verbe::Avance, fait, total);
        // The program's words (its stop) are looked for every few milliseconds, not once a
        // file: a folder whose files are all there goes through thousands in a blink.
        using horloge = std::chrono::steady_clock;
        static horloge::time_point ecoute;
        const horloge::time_point maintenant = horloge::now();
        if (maintenant - ecoute < std::chrono::milliseconds(5))
            return !arrete;
        ecoute = maintenant;
        while (!arrete)
            if (const auto m = lire(false)) {
                if (m->verbe == Verbe::Annuler)
                    arrete = true;
            } else {
                break;
            }
        return !arrete;
    };
    echange.identite = [&echange](const QString& station,
                                  const QString& partage) -> std::optional<Identite> {
        envoyer(protocole::ligne(Verbe::DemandeIdentite, {station.toUtf8(), partage.toUtf8()}));
        while (!arrete) {
            auto m = lire(true);
            if (!m)
                break;
            if (m->verbe == Verbe::Annuler)
                arrete = true;
            else if (m->verbe == Verbe::Aucune)
                return std::nullopt;
            else if (m->verbe == Verbe::Abandon) {
                echange.abandon = true;
                return std::nullopt;
            } else if (m->verbe == Verbe::Identite)
                return identite(std::move(*m));
        }
        return std::nullopt;
    };
    echange.remis = [](const QString& nom) {
        envoyer(protocole::ligne(Verbe::Remis, {nom.toUtf8()}));
    };
    echange.pret = [] {
        // Asked once, by whatever first has something to send.
        static std::optional<bool> donne;
        if (donne)
            return *donne;
        donne = false;
        // Where the station was reached, for the program to learn its hardware address.
        QString adresse = adressepair(445);
        if (adresse.isEmpty())
            adresse = adressepair(139);
        envoyer(protocole::ligne(Verbe::Pret, {adresse.toUtf8()}));
        while (!arrete) {
            const auto m = lire(true);
            if (!m)
                break;
            if (m->verbe == Verbe::Va)
                return *(donne = true);
            if (m->verbe == Verbe::Annuler)
                arrete = true;
        }
        return false;
    };
    echange.sansdate = [] {
        static bool dit = false; // once for the whole copy
        if (!std::exchange(dit, true))
            envoyer(protocole::ligne(Verbe::SansDate));
    };
    echange.ajour = [] { envoyer(protocole::ligne(Verbe::AJour)); };
    echange.fichiers = [](int faits, int total) { canal::annoncer(Verbe::Fichiers, faits, total); };
}

// The cause, never a sentence: the program words it.
[[noreturn]] void finir(Erreur e)
{
    if (rompu)
        e = Erreur::de(Cause::CopieurIndisponible,
                       QStringLiteral("message incorrect du programme"));
    envoyer(
        protocole::ligne(Verbe::Fin, {e.cle(), QByteArray::number(e.errnum), e.detail.toUtf8()}));
    // The program counts the copy once this process has ended: nothing is left to
    // undo, and the libraries' own clean-up would only make it wait.
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    // It may be handed a password: no core dump may keep it.
    protegermemoire();
    ::signal(SIGPIPE, SIG_IGN);
    // One of a copier's writers or helpers, started by it.
    ouvrier::travailler(argc, argv);
    if (argc < 3 || argc > 5) {
        static const char usage[] = "vitrane-reseau: started by vitrane to copy a file or a "
                                    "folder onto a network share, or to check a share's folder\n";
        [[maybe_unused]] const ssize_t n = ::write(2, usage, sizeof usage - 1);
        return 2;
    }
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const std::optional<protocole::Message> mode = protocole::mode(arguments);

    // What the program says before the credentials: send even what the station already
    // holds, or compare its bytes; how many copies send at once; or, for a check, what the
    // chosen file looks like.
    copiesmb::Echange echange;
    std::optional<protocole::Message> premiere = lire(true);
    for (; premiere && (premiere->verbe == Verbe::Toujours || premiere->verbe == Verbe::Comparer ||
                        premiere->verbe == Verbe::Empreinte || premiere->verbe == Verbe::Ensemble);
         premiere = lire(true)) {
        if (premiere->verbe == Verbe::Toujours)
            echange.toujours = true;
        else if (premiere->verbe == Verbe::Ensemble)
            echange.ensemble = int(premiere->nombre(0));
        else if (premiere->verbe == Verbe::Comparer)
            echange.comparer = true;
        else
            echange.empreinte = Empreinte{premiere->nombre(0),
                                          {time_t(premiere->nombre(1)), long(premiere->nombre(2))}};
    }
    std::optional<Identite> id = premiere ? identite(std::move(*premiere)) : std::nullopt;
    brancher(echange);
    if (!mode)
        finir(incorrecte);
    const QString url = mode->texte(int(mode->mots.size()) - 1);
    switch (mode->verbe) {
    case Verbe::ModeDossier:
        finir(copierdossier(0, QFile::decodeName(mode->mots[0]), url, id, echange));
    case Verbe::ModeReprise:
        finir(copierdossier(mode->nombre(0), QFile::decodeName(mode->mots[1]), url, id, echange));
    case Verbe::ModeVerifier:
        finir(copiesmb::verifier(url, id, echange, mode->nombre(0)));
    case Verbe::ModeRamasser:
        finir(ramasser(mode->nombre(0), QFile::decodeName(mode->mots[1]), mode->texte(2), url, id,
                       echange));
    default:
        finir(copiesmb::copier(QFile::decodeName(mode->mots[0]), url, id, echange));
    }
}
