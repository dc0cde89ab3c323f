#pragma once

#include "copy/rapport.h"
#include "copy/verification.h"
#include "wake/reveil.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What the command line reports, as a script reads it: one JSON object a line, one for
// each station, then one that sums up. The keys and their values never change meaning
// (the manual page lists them); the French sentences ride along under "texte".
namespace json {

// The object on one line, its end of line included; UTF-8 whatever the locale.
QByteArray ligne(const QJsonObject& o);

// A line of a copy's report; `texte` is the line as Vitrane.vtq holds it.
QJsonObject copie(const LigneRapport& l, const QString& texte);
// A collection's line (see ramassage::ramasser); bilancopie sums a collection up too.
QJsonObject ramassage(const LigneRapport& l, const QString& texte);
QJsonObject bilancopie(const RapportCopie& r, int statut);

// A line's check.
QJsonObject verification(int poste, const QString& texte, const Verdict& v);
QJsonObject bilanverification(int prets, int lignes, int statut);

// A machine switched on, with the number and text of its first line.
QJsonObject allumage(int poste, const QString& texte, const Reveil::Poste& p);
QJsonObject bilanallumage(int allumes, int postes, int statut);

} // namespace json
