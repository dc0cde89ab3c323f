#pragma once

#include "network/identites.h"

#include <QString>
#include <optional>

// The account for shares that refuse guests, from a file in the format of smbclient -A:
//
//     username = animateur
//     password = motdepasse
//     domain = ECOLE
//
// As smbclient reads it: keys in any case, "workgroup" for "domain", the spaces before a
// value skipped and those after it kept. Blank lines and lines starting with # are skipped;
// unlike smbclient, any other line, or a key given twice, refuses the file rather than
// being passed over, and a line may end with CR LF. The file must be a regular file of the user who
// runs the program, that nobody else may read or write: it holds a password.
namespace compte {

// The account, or nothing with the reason in `erreur`, in French.
std::optional<Identite> lire(const QString& chemin, QString& erreur);

} // namespace compte
