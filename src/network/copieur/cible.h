#pragma once

#include "copy/arret.h"
#include "copy/copiedossier.h"
#include "ecrivains.h"
#include "equipe.h"
#include "restes.h"

#include <QHash>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace copiesmb {

// A share's folder as the target of a folder's copy: the folders it goes into, as
// addresses, over the one connection.
class CibleSmb : public copie::Cible {
public:
    // `ecoute`: readable when the program speaks.
    // `toujours`: every file is sent, even one the station already holds; `comparer`: one
    // of the same size there is read back and compared.
    // `tour`: waits for the turn to send data, asked before the first file that is not
    // already there; false to stop.
    // `ensemble`: how many copies send at once, as Echange::ensemble.
    CibleSmb(Contexte* c, const Adresse& a, const std::optional<Identite>& id, const Arret* arret,
             int ecoute, bool toujours, bool comparer, std::function<bool()> tour = {},
             int ensemble = 0);
    Erreur entrer(const QByteArray& nom, mode_t mode) override;
    void sortir() override { pile_.pop_back(); }
    void copier(int source, const QByteArray& nom, const Conduite& conduite, Fin fin) override;
    bool dejala(const QByteArray& nom, const struct stat& st) override;
    // Once every file is done, the dates they were given are looked at, a listing a folder.
    void achever() override;

private:
    // A file below this size goes to a helper: one that goes by several writers already
    // keeps the link busy on its own.
    static constexpr qint64 petit = bande;

    // The folder looked at, if not yet, and the old file of `nom` set aside by a killed
    // copy put back: whether a file may have the name; nothing if the folder could not be
    // looked at.
    std::optional<bool> voir(const QByteArray& nom, const Conduite& conduite);
    // A small file handed to a helper; false if none could take it.
    bool confier(int source, const QByteArray& nom, bool semblable, const Conduite& conduite,
                 const Fin& fin);
    // Whether the folder's listing shows the file `nom` as a copy of the source `st`
    // would leave it.
    static bool listeajour(const Vue& vue, const QByteArray& nom, const struct stat& st);
    Erreur copierun(int source, const QByteArray& nom, const Conduite& conduite, bool& ajour);
    // A name with a backslash, which a share reads as a folder's separator: refused before
    // it is sent, as the characters Windows forbids in a line are.
    static Erreur barre(const QByteArray& nom);
    // A file a helper could not copy, over this connection, in the folder it was given.
    Erreur copierici(int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                     const std::function<void()>& sansdate, bool& ajour);

    struct Niveau {
        QByteArray dossier;
        Vue vue;
    };
    // A file sent, as its folder's listing should show it.
    void envoye(const QByteArray& dossier, const QByteArray& nom, const struct timespec& date);
    Contexte* c_;
    const Adresse a_;
    const std::optional<Identite>& id_;
    const int ecoute_;
    const bool toujours_;
    const bool comparer_;
    const int ensemble_;
    std::function<bool()> tour_;
    std::optional<bool> tourpris_;
    std::vector<Niveau> pile_;
    // The files sent, by folder, with their sources' modification times; and whom to tell
    // of dates the station did not keep.
    std::map<QByteArray, QHash<QByteArray, struct timespec>> envoyes_;
    std::function<void()> sansdate_;
    std::function<void(qint64, qint64)> avance_;
    bool interrompue_ = false;
    const Arret* arret_;
    Equipe equipe_;
};

} // namespace copiesmb
