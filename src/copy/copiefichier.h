#pragma once

#include "cause.h"
#include "conduite.h"
#include "fd.h"

#include <QString>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace copie {

// A source opened for reading only; the descriptor closes with it.
struct Source {
    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    int fd = -1;
    qint64 taille = 0;
    mode_t mode = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec acces {};
    struct timespec modification {};
};

// Opens a source as a copy reads it: a regular file, without blocking on anything else
// (a pipe or a device is refused rather than waited on).
Erreur ouvrirsource(const QString& chemin, Source& source);

// Why a file of this kind cannot be read as a regular file: a folder, a pipe...
Erreur pasordinaire(mode_t mode);

// Whether `source` can be copied: an existing, readable, regular file.
Erreur verifiersource(const QString& source);

// Whether the `taille` first bytes of `source` (read at their offsets, which leaves the
// descriptor's own alone) are those that `lire(ou, n, position)` gives, read in steps of
// `pas` bytes up to the first difference. False when either cannot be read, or once
// `suite` says to stop.
bool memesoctets(int source, const std::function<qint64(char* ou, qint64 n, qint64 position)>& lire,
                 qint64 taille, qint64 pas, const std::function<bool()>& suite = {});

// Whether the source changed while `lus` bytes of it were read: another size, another
// modification time, or more or fewer bytes than it held at the start.
bool sourcechangee(const Source& source, qint64 lus);

// Whether a file of `taille` bytes dated `date`, already at the destination, is the one a
// copy of `source` would leave there: the same size and the same modification time (the
// copy gives it the source's): to the microsecond where the destination keeps fractions
// of a second, to the second where it keeps none, to two where it keeps FAT's even ones.
bool ajour(const Empreinte& source, qint64 taille, const struct timespec& date);
bool ajour(const Source& source, qint64 taille, const struct timespec& date);
// Whether a destination kept the source's modification time `source` where it shows
// `vue`: to two seconds, as a station that keeps FAT's even seconds does.
bool dategardee(const struct timespec& source, time_t vue);

// Copies `source` onto the local path `destination`, replacing an existing file safely:
// the data goes to a hidden temporary file beside it, reaches storage, takes the source's
// dates, and only then takes the name. A link at the destination is replaced, never
// written through. On any failure, the stop included, the temporary file goes and the
// old destination file is left as it was. Leftovers of killed copies in that folder go.
Erreur copierfichier(const QString& source, const QString& destination,
                     const Conduite& conduite = {});

// A file's copy written beside its destination under a temporary name, with the source's
// dates, waiting to be flushed and to take its name. Dropped before, its temporary file
// goes.
struct Attente {
    Attente() = default;
    ~Attente();
    Attente(Attente&&) = default;
    Attente& operator=(Attente&&) = delete;
    Fd dir;
    Fd out; // held open, and locked, until the file has its name
    QByteArray temporaire;
    QByteArray nom;
    // The destination already held the file: nothing was written, nothing waits.
    bool ajour = false;
};

// copierfichier in two steps, so that several files' flushes can overlap: the data into
// a temporary file in the folder `dirfd` (leftovers of killed copies are not looked for)...
Erreur preparer(const Source& src, int dirfd, const QByteArray& nom, const Conduite& conduite,
                Attente& a);
// ...then flushed and given its name; the folder itself is left for the caller to flush.
// `ecrit`: the caller flushed the whole filesystem since the data was written.
Erreur nommer(Attente& a, const Conduite& conduite, bool ecrit);
// The temporary files that killed copies left in a folder, which no live copy holds.
void nettoyerrestes(int dirfd);

// The folder a destination path is written in, and the name it takes there.
void decouper(const QString& destination, QByteArray& dossier, QByteArray& nom);

// Whether the folder that `destination` would be written in exists and would take a new
// file (of `conduite.place` bytes, when known), found without leaving anything in it.
// Where a file already has the name, whether this user may replace it, and whether it is
// already the chosen one (`conduite.empreinte`), told to `conduite.ajour`.
Erreur verifierdossier(const QString& destination, const Conduite& conduite = {});

// Whether a name in a folder is one of the temporary files a copy writes.
bool temporaire(const QByteArray& nom);
// A new temporary file's name: short, whatever the destination's name. Hidden, unless
// `cache` is false, for a folder that refuses hidden names: still one no person types.
QByteArray nomtemporaire(bool cache = true);
// Where a file named `nom` waits while a new one takes its name, on a share where the two
// cannot trade places at once; hidden unless `cache` is false. Given the copy's own
// temporary file `temporaire`, the two names are twins (see temporairejumeau).
QByteArray nomancien(const QByteArray& nom, bool cache = true, const QByteArray& temporaire = {});
// The temporary file that the copy which set `ancien` aside writes: while it is there,
// that copy may be between its two renames, the old file out and the new one not yet in.
QByteArray temporairejumeau(const QByteArray& ancien);
// The name of the file that `nom` holds aside, if it is such a name; a long name is told
// only when it is `pour`.
std::optional<QByteArray> ancien(const QByteArray& nom, const QByteArray& pour = {});

} // namespace copie
