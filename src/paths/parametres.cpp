/*
 * Keeps the ten lines in memory and emits modifiee only for a line whose text really changes. It
 * moves them to and from record 1 of the parameter file through Module1, and pourcopie gives each
 * line as the file would store it and give it back.
 */
#include "parametres.h"

#include "codepage.h"

Parametres::Parametres(Module1& module, QObject* parent) : QObject(parent), module_(module) {}

void Parametres::mettre(int i, const QString& texte)
{
    if (lignes_[i] == texte)
        return;
    lignes_[i] = texte;
    emit modifiee(i);
}

Erreur Parametres::charger()
{
    // Reading into a copy leaves lignes_ and both flags untouched when lirechemins fails.
    Lignes lues = lignes_;
    if (Erreur e = module_.lirechemins(1, lues))
        return e;
    charges_ = true;
    nonenregistres_ = false;
    for (int i = 0; i < enrchemins::champs; ++i)
        mettre(i, lues[i]);
    return {};
}

Erreur Parametres::enregistrer()
{
    const Erreur e = module_.ecrirechemins(1, lignes_);
    nonenregistres_ = e.echec();
    return e;
}

QString Parametres::telquenregistree(const QString& ligne)
{
    enrchemins enr;
    enr.mettre(0, ligne);
    return enr.texte(0);
}

Lignes Parametres::pourcopie() const
{
    Lignes l;
    for (int i = 0; i < enrchemins::champs; ++i)
        l[i] = telquenregistree(lignes_[i]);
    return l;
}
