#pragma once

#include "allumage.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// The stations' hardware addresses learned by the program, kept for a room in a text file
// of its own beside Vitrane.vtq (which is never touched), so that the window and the
// command line of that room share them; in the user's data folder where the room's folder
// cannot be written. Lines that cannot be read are passed over with a warning and never
// lost from a file that also holds good ones; a file that is not the program's is left
// as it is.
class Carnet {
public:
    static constexpr char nomfichier[] = "Vitrane.adresses";

    // `dossier`: the room's folder, where Vitrane.vtq is; `secours`: the user's data
    // folder for this room (by default under the user's own data location).
    explicit Carnet(const QString& dossier, const QString& secours = {});

    std::optional<allumage::Adresse> adresse(const QString& station) const;
    // Keeps what was learned of a station reached just now; written at once.
    void retenir(const QString& station, const allumage::Adresse& a);
    // What could not be read or written, in French; empty when all went well.
    QStringList avertissements() const;
    // The file the addresses are written to.
    QString chemin() const;

private:
    void charger(const QString& fichier, bool notre);
    bool ecrire(const QString& fichier);

    mutable std::mutex verrou_;
    QString dossier_;
    QString secours_;
    bool etranger_ = false; // the room's file is not ours: it is not written
    bool ensecours_ = false;
    QHash<QString, allumage::Adresse> adresses_;
    QStringList avertissements_;
};
