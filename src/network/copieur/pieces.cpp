/*
 * Sends a writer's pieces one write at a time: a new piece is claimed from the shared counter once
 * the last is used up, then read from the source and written at the same offset.
 */
#include "pieces.h"

#include <cerrno>
#include <unistd.h>

namespace copiesmb {

Compte Envoi::suivante(SMBCCTX* ctx, SMBCFILE* f, int source, char* buf, Pas& pas)
{
    if (o_ >= fin_) {
        o_ = pieces_.prendre(pas.taille());
        fin_ = std::min(pieces_.taille(), o_ + pas.taille());
        // A start at or past the end means every piece is taken, so this writer is done.
        if (o_ >= pieces_.taille()) {
            fini_ = true;
            return {0, 0, false};
        }
    }
    ssize_t lu = 0;
    do
        lu = ::pread(source, buf, fin_ - o_, o_);
    while (lu < 0 && errno == EINTR);
    if (lu <= 0) // unreadable, or shorter than when the copy began
        return {0, lu < 0 ? errno : 0, true};
    const auto t = std::chrono::steady_clock::now();
    if (smbc_getFunctionLseek(ctx)(ctx, f, o_, SEEK_SET) < 0)
        return {0, errno, false};
    for (ssize_t ecrit = 0; ecrit < lu;) {
        const ssize_t n = smbc_getFunctionWrite(ctx)(ctx, f, buf + ecrit, lu - ecrit);
        if (n <= 0)
            return {0, n < 0 ? errno : EIO, false};
        ecrit += n;
    }
    // Only the write is timed, not the read, so the next piece's size follows the link.
    pas.mesurer(lu, std::chrono::steady_clock::now() - t);
    o_ += lu;
    return {lu, 0, false};
}

} // namespace copiesmb
