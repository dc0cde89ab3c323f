#pragma once

#include "connexion.h"

#include <optional>

namespace copie {
struct Source;
}

// One file's copy over a connection already made: its temporary file, its data, the
// checks that it is whole, then the renames that give it its name without ever leaving the
// name empty.
namespace copiesmb {

struct Echange;
struct Vue;

Erreur creertemporaire(const Contexte& c, const Adresse& a, QByteArray& nom, SMBCFILE*& f,
                       bool* lisible = nullptr);
bool entier(const Contexte& c, SMBCFILE* f, const copie::Source& src, bool relire);
Erreur ecrire(Contexte* c, const Adresse& a, const std::optional<Identite>& id,
              const copie::Source& src, Echange& echange, Vue* vue = nullptr,
              std::optional<bool> connu = std::nullopt);

} // namespace copiesmb
