#pragma once

#include "cause.h"
#include "conduite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <sys/stat.h>

namespace copie {

// What the copy of a folder did onto one line. Only what was not copied is named, so that
// what is kept does not grow with the files that went well.
struct ResultatDossier {
    struct Element {
        QString chemin; // inside the chosen folder: "images/carte.png"
        Erreur erreur;
        bool dossier = false; // a sub-folder that could not be copied at all
        bool operator==(const Element&) const = default;
    };
    int fichiers = 0;       // the regular files the folder holds
    int copies = 0;         // of those, copied
    int ajour = 0;          // of those copied, already there as they are: nothing sent
    qint64 octets = 0;      // the bytes of the files copied
    QList<Element> echecs;  // what could not be copied, in the order met
    QList<Element> ecartes; // what is never copied: links, pipes, sockets, devices
    // Every file was tried: copying again the failures completes the folder.
    bool entier = false;
    // A collection: the folder it made on this computer; empty when nothing matched.
    QString ou;

    // This result once a later round, `reprise`, copied again only its failures.
    void ajouter(const ResultatDossier& reprise);
};

// The regular files of a folder and their bytes, as a copy of it counts them.
struct Mesure {
    int fichiers = 0;
    qint64 octets = 0;
};
// Nothing when `arret` is asked before the end: a large tree, or one on a slow mount, takes
// its time, and whoever asked may no longer want it.
std::optional<Mesure> mesurer(const QString& dossier, std::stop_token arret = {});

// Whether `dossier` can be copied: a folder that can be read, of a name a station takes.
Erreur verifierdossiersource(const QString& dossier);

// Whether the folder that would hold `destination` is the folder `source` or lies inside
// it, whatever the spelling, links or bind mounts lead there: a copy would write into the
// folder it copies. Nothing is written to find it.
Erreur dansledossier(const QString& source, const QString& destination);

// Copies the folder `source` as the folder `destination`, created where missing, with its
// sub-folders; each file replaces its old version safely, as copierfichier does, and
// nothing at the destination is ever removed. A link in the folder is never followed,
// nor a pipe, a socket or a device read: they are set aside with their reason. A file
// that fails fails alone. `seulement`: the failures of an earlier round, the only ones
// copied then. A destination inside `source` is refused before anything is written.
// Returns the first failure, or none.
Erreur copierdossier(const QString& source, const QString& destination, const Conduite& conduite,
                     ResultatDossier& resultat,
                     const QList<ResultatDossier::Element>& seulement = {});

// Where the copy of a folder writes, one folder at a time: a folder of this system, or a
// share's, reached by the network copier.
class Cible {
public:
    virtual ~Cible() = default;
    // Goes into the folder `nom` inside the current one, made where missing; a link there
    // is never gone through.
    virtual Erreur entrer(const QByteArray& nom, mode_t mode) = 0;
    // Back to the folder that holds the current one.
    virtual void sortir() = 0;
    // The end of one file's copy, told once, whenever it comes: its failure, or none.
    // Its end: the failure, or none; `ajour`, the file was already there as it is.
    using Fin = std::function<void(const Erreur&, bool ajour)>;
    // Copies the open regular file `source` into the current folder as `nom`, replacing
    // an old version safely. Its end may be told later, once several files' data are
    // written, so that their flushes overlap.
    virtual void copier(int source, const QByteArray& nom, const Conduite& conduite, Fin fin) = 0;
    // Whether the current folder already holds the file `nom`, as the source looked at
    // (`st`) would be copied, by what the target saw already: the source need not even be
    // opened. False where in doubt; the copy then looks again.
    virtual bool dejala(const QByteArray&, const struct stat&) { return false; }
    // Ends every copy begun, each told its end, before it returns.
    virtual void achever() {}
    // Whether this folder of the source is the copy being made: a line that leads back
    // inside the folder copied.
    virtual bool dedans(const struct stat&) const { return false; }
    // Whether the current folder takes two names that differ only by case for one: a
    // station does (Windows, Samba by default), unless known otherwise.
    virtual bool plie() const { return true; }
};

// Which entries of the folder itself (not of its sub-folders) are taken; none: all.
using Retenir = std::function<bool(const QByteArray& nom)>;

// Copies the folder open as `source` into the target's current folder, as `nom`, as
// copierdossier does; of the folder's own entries, only those `retenir` takes.
Erreur copierarbre(int source, const QByteArray& nom, Cible& cible, const Conduite& conduite,
                   ResultatDossier& resultat, const QList<ResultatDossier::Element>& seulement = {},
                   const Retenir& retenir = {});

// A folder of this system as the target of copierarbre, its current folder `parent`, for
// the copy of the folder `source` (never written into itself).
std::unique_ptr<Cible> ciblelocale(int parent, const struct stat& source);

// Raises the limit of open files to the most the system allows this process: ten copies
// of folders at once keep many files waiting for their flush. For the program's start.
void leverlimite();

// A size as a report says it: "512 octets", "3,4 Mo".
QString taille(qint64 octets);

} // namespace copie
