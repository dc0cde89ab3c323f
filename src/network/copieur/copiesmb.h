#pragma once

#include "copy/cause.h"
#include "copy/copiedossier.h"
#include "network/identites.h"

#include <QStringList>
#include <functional>
#include <optional>

// The network copier's own work, with Samba's client library: one file onto one
// smb:// address, replacing an existing file without ever leaving a partial one.
namespace copiesmb {

// How long a station may keep a reply waiting.
constexpr int delaims = 5000;
// How long a wait without news lasts before the program is told that the copy goes on: a
// single write on a slow link takes seconds, and the program's watchdog may be given as
// little as a second. Any news (a write that moved, a file's end, the program's words)
// comes first.
constexpr int vivacite = 250;

struct Echange {
    // How far the copy has gone; false to stop.
    std::function<bool(qint64 fait, qint64 total)> suivi;
    // Asked when a share refuses a guest; nothing if the user gives up.
    std::function<std::optional<Identite>(const QString& station, const QString& partage)> identite;
    // Set when the user was asked and gave up.
    bool abandon = false;
    // The station is reached: wait for the turn to send the data; false to stop.
    std::function<bool()> pret;
    // A file that a killed copy had set aside went back under this name.
    std::function<void(const QString& nom)> remis;
    // For a folder: how many of its files are done, copied or not.
    std::function<void(int faits, int total)> fichiers;
    // A file was copied, but the station did not keep its dates.
    std::function<void()> sansdate;
    // The dates set are looked at later, with the whole folder's listing, not file by file:
    // `sansdate` is then told only of a change the station refused.
    bool datesapres = false;
    // Nothing sent: the station already held the very file.
    std::function<void()> ajour;
    // How many copies send at once, this one among them (0: not told): one file's copy
    // then opens fewer connections, the link being shared already.
    int ensemble = 0;
    // Send every file, even one the station already holds.
    bool toujours = false;
    // A file of the same size on the station is read back and compared with the source,
    // whatever its date: "already there" only with the same bytes.
    bool comparer = false;
    // A check: the chosen file, to tell a station that already holds it (`ajour`).
    std::optional<Empreinte> empreinte;
    // Readable when there is news for `suivi` to hear (the program's words, a stop): heard
    // on the same wait as the copy's own work. None: `suivi` is asked after each step only.
    int ecoute = -1;
};

// Whether the folder of an address exists and takes a new file, without asking for an
// account and without leaving anything there: the probe file is made only once
// `echange.pret` allows, and always goes. An old file that a killed copy left aside goes
// back in place meanwhile, told to `echange.remis`.
// `place`: the room the file to copy needs, when known.
Erreur verifier(const QString& url, std::optional<Identite> id, Echange& echange, qint64 place = 0);

Erreur copier(const QString& source, const QString& url, std::optional<Identite> id,
              Echange& echange);

// Copies the folder `source` as the folder of `url`, over one connection to its station,
// as a folder of this system is copied: each file replaced safely, nothing removed, links
// and special files set aside. `seulement`: the failures of an earlier round, the only
// ones copied then.
Erreur copierdossier(const QString& source, const QString& url, std::optional<Identite> id,
                     Echange& echange, copie::ResultatDossier& resultat,
                     const QList<copie::ResultatDossier::Element>& seulement = {});

} // namespace copiesmb
