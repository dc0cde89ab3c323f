#pragma once

#include "copiesmb.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <libsmbclient.h>
#include <sys/mman.h>
#include <unistd.h>

// One file's data cut into pieces, and what one writer sends of them.
namespace copiesmb {

constexpr qint64 tampon = 8 << 20; // the largest write a Samba server takes in one request

// What one write carries. The station's time-out runs for each request, and a write is
// answered only once all its bytes have crossed the link: on a slow link, or one that
// several copies share, an 8 MiB write can outlast it though every byte moves. So a write
// carries what the link moved, at the last one, in a tenth of that time-out: a busy link
// is left room to slow down ten times over, while a station that stops answering is
// still given up after the one time-out.
class Pas {
public:
    qint64 taille() const { return taille_; }
    void mesurer(qint64 octets, std::chrono::steady_clock::duration duree)
    {
        const qint64 us = std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::microseconds>(duree).count());
        const double parus = double(octets) / double(us);
        const qint64 voulu = qint64(parus * 1000.0 * (delaims / 10));
        taille_ = std::clamp<qint64>(voulu / minimum * minimum, minimum, tampon);
    }

private:
    static constexpr qint64 minimum = 64 << 10;
    // A first write small enough for any link a classroom has.
    qint64 taille_ = 1 << 20;
};

// What a writer tells, after each write or once on its failure.
struct Compte {
    qint64 octets;
    int errnum;
    int source; // the failure is the source's: read error, or it became shorter
};

// The pieces of the source still to send, shared by the writers of one file, each a
// process of its own: each takes the next piece once it has sent its own, so that all end
// together, however late each began. What they share is one counter, in memory that the
// copy makes and hands to each writer as a descriptor.
class Pieces {
    // Shared by processes: only a counter that needs no lock is.
    static_assert(std::atomic_ref<qint64>::is_always_lock_free);

public:
    // `partagees`: for writers yet to be started. Without memory to share, a single
    // writer sends all.
    Pieces(qint64 taille, bool partagees) : taille_(taille)
    {
        if (partagees)
            partager(::memfd_create("vitrane-pieces", MFD_CLOEXEC), true);
    }
    // In a writer: the counter its copy shares at `fd`.
    Pieces(qint64 taille, int fd) : taille_(taille) { partager(fd, false); }
    ~Pieces()
    {
        if (prochaine_ != &locale_) {
            ::munmap(prochaine_, sizeof *prochaine_);
            ::close(fd_);
        }
    }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
    bool partagees() const { return prochaine_ != &locale_; }
    // The shared counter's descriptor, for a writer; -1 when none.
    int fd() const { return fd_; }
    qint64 taille() const { return taille_; }
    // What no writer has taken yet.
    qint64 restantes() const
    {
        return std::max<qint64>(0, taille_ - std::atomic_ref<qint64>(*prochaine_).load());
    }
    // The start of a piece of `octets` bytes no other writer has; past the end when all
    // are taken.
    qint64 prendre(qint64 octets) { return std::atomic_ref<qint64>(*prochaine_).fetch_add(octets); }

private:
    // `neuf`: made here, and set to its size (zeros: no piece taken).
    void partager(int fd, bool neuf)
    {
        if (fd < 0)
            return;
        void* m = MAP_FAILED;
        if (!neuf || ::ftruncate(fd, sizeof(qint64)) == 0)
            m = ::mmap(nullptr, sizeof(qint64), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            if (neuf)
                ::close(fd);
            return;
        }
        prochaine_ = static_cast<qint64*>(m);
        fd_ = fd;
    }

    const qint64 taille_;
    alignas(std::atomic_ref<qint64>::required_alignment) qint64 locale_ = 0;
    qint64* prochaine_ = &locale_;
    int fd_ = -1;
};

// What one writer sends: piece after piece, a write at a time, each at its place.
class Envoi {
public:
    explicit Envoi(Pieces& pieces) : pieces_(pieces) {}
    bool fini() const { return fini_; }
    // Reads the next part of the source and writes it into `f`: the bytes it carried, or
    // the failure; nothing once no piece is left.
    Compte suivante(SMBCCTX* ctx, SMBCFILE* f, int source, char* buf, Pas& pas);

private:
    Pieces& pieces_;
    qint64 o_ = 0, fin_ = 0;
    bool fini_ = false;
};

} // namespace copiesmb
