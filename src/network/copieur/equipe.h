#pragma once

#include "connexion.h"
#include "copy/arret.h"
#include "copy/copiedossier.h"
#include "copy/fd.h"
#include "network/protocole.h"

#include <list>
#include <vector>

// The helpers of a folder's copy.
namespace copiesmb {

// Small files of a folder go several at once, each by a connection of its own: a small
// file costs round trips more than bytes, and one connection waits out each of them in
// turn. Each helper is a process (the library's contexts are not made to be shared
// between threads; each started by exec, see ouvrier.h) that takes one file at a time: the source's
// descriptor, the folder's address, the name, and whether a file may have that name; it answers
// with the end. Six of them, with the copy's own connection on the large files: on a
// classroom's link a lesson's thousand small files go at the pace of round trips, and
// each helper more took off as much (three: 1.27 times `smbclient`'s `mput`, four: 1.06,
// five: 1.00, six: 0.88).
class Equipe {
public:
    static constexpr int aides = 6;
    static constexpr int parcopie = 2; // files given to one helper before its answer

    // Copies one file over the copy's own connection: the source, the folder's address,
    // the name, whether a file may have it; and the file's dates not kept, told to
    // `sansdate`; `ajour` set when the station already held it.
    using Seul = std::function<Erreur(int, const QByteArray&, const QByteArray&, bool,
                                      const std::function<void()>& sansdate, bool& ajour)>;

    // `arret`: the folder's stop, which the helpers hear too (its descriptor is handed to
    // each): a file under way is undone, and none is begun after it.
    // `ecoute`: readable when the program speaks.
    Equipe(const Adresse& a, const std::optional<Identite>& id, const Arret* arret, int ecoute,
           Seul seul)
        : a_(a), id_(id), arret_(arret), ecoute_(ecoute), seul_(std::move(seul))
    {
    }
    // Hears the program while helpers are waited for, and tells it the copy goes on: its
    // stop must not wait for a file to end. Set by the target for the file it hands on.
    std::function<void()> ecouter;
    // Helpers send every file, even one the station already holds. Set before the first
    // file is handed on: helpers are told it as they start.
    bool toujours = false;
    // And compare the bytes of a file of the same size there (set alike).
    bool comparer = false;
    ~Equipe();
    Equipe(const Equipe&) = delete;
    Equipe& operator=(const Equipe&) = delete;

    // Hands a file on; false if no helper could take it, to copy it here instead.
    bool confier(int source, const QByteArray& dossier, const QByteArray& nom, bool semblable,
                 copie::Cible::Fin fin, const std::function<void()>& sansdate);
    // Hears helpers' answers until no more than `reste` files are on their way.
    void attendre(int reste);

    // A helper's own life, in the process the copier started for it with `mode`, until
    // the copy closes its channel.
    [[noreturn]] static void servir(const protocole::Message& mode,
                                    const std::optional<Identite>& id);

private:
    // A file handed to a helper, until its end is told.
    struct Confie {
        copie::Cible::Fin fin;
        Fd source; // kept to copy it here if the helper cannot reach the station
        QByteArray dossier, nom;
        bool semblable;
        std::function<void()> sansdate;
    };
    struct Aide {
        pid_t pid;
        int fd;
        std::list<Confie> fins; // moved without copies, unlike a deque
    };

    // A helper gone: what it held fails, the others go on; `ici`: it could not reach
    // the station, and its files are copied here instead.
    void perdre(Aide& x, bool ici = false);
    void entendre(Aide& x);
    bool demarrer();
    // In a helper: the file of the line `m`, open as `source`, into a folder of `dossier`'s
    // share.
    static Erreur copierconfie(Contexte& c, const Adresse& dossier,
                               const std::optional<Identite>& id,
                               const std::optional<protocole::Message>& m, int source,
                               Echange& echange, bool arrete);

    const Adresse a_;
    const std::optional<Identite>& id_;
    const Arret* arret_;
    const int ecoute_;
    const Seul seul_;
    std::vector<Aide> aides_;
    bool complete_ = false; // no more helpers can be started
    int enroute_ = 0;
};

} // namespace copiesmb
