#pragma once

#include "copy/cause.h"
#include "identites.h"

#include <functional>
#include <optional>

// The network copier's own work, with Samba's client library: one file onto one
// smb:// address, replacing an existing file without ever leaving a partial one.
namespace copiesmb {

// How long a station may keep a reply waiting.
constexpr int delaims = 5000;

struct Echange {
    // How far the copy has gone; false to stop.
    std::function<bool(qint64 fait, qint64 total)> suivi;
    // Asked when a share refuses a guest; nothing if the user gives up.
    std::function<std::optional<Identite>(const QString& station, const QString& partage)> identite;
    // The station is reached: wait for the turn to send the data; false to stop.
    std::function<bool()> pret;
};

// Whether the folder of an address exists and takes a new file, without asking for an
// account and without leaving anything there.
Erreur verifier(const QString& url, std::optional<Identite> id);

Erreur copier(const QString& source, const QString& url, std::optional<Identite> id,
              Echange& echange);

} // namespace copiesmb
