#pragma once

#include "erreurs.h"

#include <QString>
#include <ctime>
#include <functional>

// Told how far a copy has gone (bytes done, bytes in all); returns false to stop it.
using Suivi = std::function<bool(qint64 fait, qint64 total)>;

// Called once the destination is reached, before any data moves: waits for a turn among
// the transfers allowed at once. False if the copy was stopped meanwhile.
using Pret = std::function<bool()>;

namespace copie {

// Error numbers of the failures that are not the system's.
constexpr int errannulee = 18;      // stopped by the user
constexpr int errintrouvable = 53;  // source missing
constexpr int errpasfichier = 54;   // source is a folder, a pipe, a device
constexpr int erridentique = 58;    // destination is the source itself
constexpr int errindisponible = 68; // path that this system cannot reach
constexpr int errmotdepasse = 1326; // a server refused the credentials given
constexpr int errclient = 51;       // the network copier could not run

// A source opened for reading only; the descriptor closes with it.
struct Source {
    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    int fd = -1;
    qint64 taille = 0;
    struct timespec acces {};
    struct timespec modification {};
};

// Opens a source as a copy reads it: a regular file, without blocking on anything else.
Erreur ouvrirsource(const QString& chemin, Source& source);

// The failure a copy reports when the user stops it.
Erreur annulee();

// Whether `source` can be copied: an existing, readable, regular file. Opened without
// blocking, so a pipe or a device is refused rather than waited on.
Erreur verifiersource(const QString& source);

// Copies `source` onto the local path `destination`, replacing an existing file safely:
// the data goes to a temporary file beside it, reaches storage, takes the source's
// dates, and only then is put in place. On any failure, cancellation included, the
// temporary file is removed and the old destination file is left as it was.
Erreur copierfichier(const QString& source, const QString& destination, const Suivi& suivi = {});

// The prefix of the temporary files, so that leftovers of a killed copy can be found.
QString prefixetemporaire(const QString& nom);

} // namespace copie
