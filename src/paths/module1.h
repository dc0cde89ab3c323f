#pragma once

#include "copy/cause.h"
#include "copy/plan.h"
#include "fichieraleatoire.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The record of the parameter file: ten fields of 50 bytes, space-padded.
struct enrchemins {
    static constexpr int champs = 10;
    static constexpr int largeur = 50;
    static constexpr int taille = champs * largeur;

    std::array<QByteArray, champs> chemin;

    enrchemins();
    // Left-aligned, padded with spaces, cut at 50 characters.
    void mettre(int i, const QString& texte);
    // The field's text without its leading and trailing spaces.
    QString texte(int i) const;
    QByteArray octets() const;
    // Missing bytes (a short or empty record) leave their fields blank.
    void depuis(const QByteArray& octets);
};

// The routines that move the ten lines between the parameter file and the window.
class Module1 {
public:
    // `dossier` holds the parameter file; it is fixed once, at start-up.
    explicit Module1(QString dossier);
    QString dossier() const { return dossier_; }

    // The current folder, as a `dossier` for this module or the stations' address book:
    // its full path, or "." when that path is not written in UTF-8, which a QString
    // cannot hold: the files there are then reached from the current folder itself.
    static QString dossiercourant();

    Erreur ecrirechemins(std::int16_t n, const Lignes& lignes);
    Erreur lirechemins(std::int16_t n, Lignes& lignes);

    QString chemin() const;
    // Whether record `n` of the file now differs from what this module last read or wrote
    // there: another program changed it meanwhile. A file that cannot be read says no.
    bool modifieailleurs(std::int16_t n);

    // Whether a read creates the file, empty, when it is missing; when not, the read fails
    // and the folder is left as it was.
    bool creer = true;

    int numfic = 0;
    QString nomfic;
    enrchemins enr;

private:
    Erreur ouvrir(std::int16_t n, bool lecture);

    QString dossier_;
    FichierAleatoire fichier_;
    std::optional<QByteArray> connu_; // the record as last read or written
};
