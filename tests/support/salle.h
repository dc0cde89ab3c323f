#pragma once

#include "network/identites.h"

#include <QString>
#include <initializer_list>
#include <optional>

// The private classroom network that tests/smb/reseau.sh starts, as its tests see it.
struct Salle {
    static constexpr char absente[] =
        "run through tests/smb/reseau.sh, which starts the Samba server";

    QString partages; // the folder holding the shares' folders, on the server's side
    Identite eleve;   // the account of the password share "prive"
    Identite prof;    // another account of that share, its password accented

    // Read from what the network script sets; nothing outside that network.
    static std::optional<Salle> ouverte();
    // Empties these shares; their folders stay, the server holds them.
    void vider(std::initializer_list<const char*> noms) const;
};
