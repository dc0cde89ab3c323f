/*
 * Builds the classroom view from the environment variables the network script sets, and empties
 * shares under its root folder through the file helper.
 */
#include "salle.h"

#include "fichiers.h"

std::optional<Salle> Salle::ouverte()
{
    Salle s;
    s.partages = qEnvironmentVariable("VITRANE_SMB_RACINE");
    if (s.partages.isEmpty())
        return std::nullopt;
    s.eleve = {QString(), qEnvironmentVariable("VITRANE_SMB_UTILISATEUR"),
               qEnvironmentVariable("VITRANE_SMB_MOTDEPASSE")};
    s.prof = {QString(), qEnvironmentVariable("VITRANE_SMB_PROF"),
              qEnvironmentVariable("VITRANE_SMB_PROF_MOTDEPASSE")};
    return s;
}

// The leading :: reaches the helper from fichiers.h: unqualified, lookup would find this member
// first and stop there.
void Salle::vider(std::initializer_list<const char*> noms) const
{
    for (const char* n : noms)
        ::vider(partages + QLatin1Char('/') + QLatin1String(n));
}
