#pragma once

#include "connexion.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <map>
#include <optional>
#include <set>

// What copies leave in a folder besides the files they copy: old files set aside, which go
// back under their names, and temporary files of copies that were killed, which go once old.
namespace copiesmb {

QString plier(const char* n);

// What one look at a folder saw, kept while a folder's copy writes there: the next files
// need not look again.
struct Vue {
    bool lue = false;
    // Whether a name the share takes for `nom` (in another case, another form of its
    // accents, or as a short name) was listed, or added since.
    bool porte(const QByteArray& nom);
    // A name now there, as the share will take it.
    void ajouter(const QByteArray& nom);
    // The names listed, and the short names, as they came: folded only once a name is
    // asked for, which a folder whose files are already there never needs.
    QList<QByteArray> noms = {};
    std::optional<QSet<QString>> plies = {};
    // Old files set aside under a name that does not tell whose: only a copy of that
    // file's name knows its own.
    QList<QByteArray> cotes = {};
    // What killed copies left there, seen and not yet dealt with: the clean-up, which needs
    // the server's time, is still to do.
    bool restes = false;
    // The plain files listed, by their very names, with their size and date: the listing's
    // answers carry them, so a file already there as it is needs no request of its own.
    struct Fichier {
        qint64 taille;
        struct timespec date;
    };
    // Ordered, not hashed: Qt's seeded hash costs more per name than a few comparisons
    // of short names, and a folder may list thousands.
    std::map<QByteArray, Fichier> fichiers = {};
    std::set<QByteArray> dossiers = {}; // the folders listed, by their very names
};

// How old a temporary file of ours must be, by the server's clock, before it is taken for
// a leftover: nothing tells a live one, another computer's copy, from a dead one.
constexpr qint64 delaireste = 30 * 60;

// What a listing saw of a folder for one name.
struct Releve {
    struct Entree {
        QByteArray nom;
        qint64 date;
    };
    bool vu = false;                  // something there may have the name
    std::optional<qint64> maintenant; // the server's time, by the file `present`
    QList<Entree> restes, anciens;    // temporary files, and this name's old files set aside
};

bool lister(const Contexte& c, const Adresse& a, const QByteArray& present, const QByteArray& nom,
            Vue* vue, Releve& r);
bool remettre(const Contexte& c, const Adresse& a, const QByteArray& ancien, const QByteArray& nom,
              std::optional<qint64> maintenant);
QStringList nettoyer(const Contexte& c, const Adresse& a, const QByteArray& present,
                     const QByteArray& nom, bool effacer, bool* semblable = nullptr,
                     Vue* vue = nullptr);
bool connaitre(const Contexte& c, const Adresse& a, Vue& vue, const QByteArray& nom,
               QStringList& remis);

} // namespace copiesmb
