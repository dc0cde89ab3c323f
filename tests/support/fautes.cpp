// Preloaded (LD_PRELOAD) into a copying process by the tests: notes each flush, rename,
// kernel copy into and close of a regular file in the file named by VITRANE_FAUTES_JOURNAL, one
// line a call (call, path, device:inode, result), read at the time of the call. A file created
// unnamed keeps its "#inode (deleted)" path whatever name it took since: its inode tells it.
// Faults, on demand:
//   VITRANE_FAUTES_FERMETURE=PATH  closing the file found at PATH fails (EIO), once closed;
//   VITRANE_FAUTES_SANSNOM=1       unnamed temporary files (O_TMPFILE) are refused, as on
//                                  filesystems that have none;
//   VITRANE_FAUTES_SYNCFS=1        a flush of a whole filesystem (syncfs) fails (EIO) after
//                                  flushing, as when one of its files could not be written.
// And in the network copier, as servers other than Samba behave:
//   VITRANE_FAUTES_LONGUEUR=1      setting the length of a file on a share is refused;
//   VITRANE_FAUTES_COURT=1         a share tells every file one byte shorter than was written
//                                  to it, as a server that skipped a write and answered success;
//   VITRANE_FAUTES_RENOMMER=1      a share refuses (EACCES) to give a temporary file of ours
//                                  its name, while it renames any other file;
// And in any process:
//   VITRANE_FAUTES_FOURCHE=N       after N new processes, no more can be made (EAGAIN);
//   VITRANE_FAUTES_TUBES=N         after N pipes, no more can be made (EMFILE).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename F> F suivant(const char* nom)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nom));
}

int fermerreel(int fd)
{
    static const auto reel = suivant<int (*)(int)>("close");
    return reel(fd);
}

std::string chemin(int fd)
{
    if (fd == AT_FDCWD) {
        char ici[PATH_MAX];
        return ::getcwd(ici, sizeof ici) ? ici : "";
    }
    char lien[64], cible[PATH_MAX];
    std::snprintf(lien, sizeof lien, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(lien, cible, sizeof cible - 1);
    return n < 0 ? std::string() : std::string(cible, n);
}

std::string dans(int dirfd, const char* nom)
{
    return nom[0] == '/' ? std::string(nom) : chemin(dirfd) + "/" + nom;
}

void noter(const char* appel, const std::string& chemin, const struct stat& st, int resultat,
           int erreur)
{
    const char* journal = std::getenv("VITRANE_FAUTES_JOURNAL");
    if (!journal)
        return;
    const char* r = resultat == 0 ? "0" : strerrorname_np(erreur);
    char ligne[PATH_MAX + 128];
    const int n = std::snprintf(ligne, sizeof ligne, "%s\t%s\t%lu:%lu\t%s\n", appel, chemin.c_str(),
                                static_cast<unsigned long>(st.st_dev),
                                static_cast<unsigned long>(st.st_ino), r ? r : "?");
    const int fd = ::open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write a line: lines of several threads do not mix.
    [[maybe_unused]] const ssize_t w = ::write(fd, ligne, std::min<size_t>(n, sizeof ligne - 1));
    fermerreel(fd);
}

// A flush of a descriptor, noted.
template <typename F> int vider(const char* appel, F reel, int fd)
{
    const int r = reel(fd);
    const int e = errno;
    struct stat st {};
    ::fstat(fd, &st);
    noter(appel, chemin(fd), st, r, e);
    errno = e;
    return r;
}

int renommer(const char* appel, int r, const struct stat& st, int dirfd, const char* nom)
{
    const int e = errno;
    noter(appel, dans(dirfd, nom), st, r, e);
    errno = e;
    return r;
}

// Whether the call numbered by `compteur` goes past the number the variable `nom` allows.
bool epuise(const char* nom, int& compteur)
{
    const char* n = std::getenv(nom);
    return n && compteur++ >= std::atoi(n);
}

} // namespace

extern "C" {

pid_t fork()
{
    static const auto reel = suivant<pid_t (*)()>("fork");
    static int faits = 0;
    if (epuise("VITRANE_FAUTES_FOURCHE", faits)) {
        errno = EAGAIN;
        return -1;
    }
    return reel();
}

int pipe2(int fds[2], int drapeaux)
{
    static const auto reel = suivant<int (*)(int*, int)>("pipe2");
    static int faits = 0;
    if (epuise("VITRANE_FAUTES_TUBES", faits)) {
        errno = EMFILE;
        return -1;
    }
    return reel(fds, drapeaux);
}

int fsync(int fd)
{
    static const auto reel = suivant<int (*)(int)>("fsync");
    return vider("fsync", reel, fd);
}

int fdatasync(int fd)
{
    static const auto reel = suivant<int (*)(int)>("fdatasync");
    return vider("fdatasync", reel, fd);
}

ssize_t copy_file_range(int in, loff_t* de, int out, loff_t* vers, size_t n, unsigned drapeaux)
{
    static const auto reel =
        suivant<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    const ssize_t r = reel(in, de, out, vers, n, drapeaux);
    const int e = errno;
    struct stat st {};
    ::fstat(out, &st);
    noter("copy_file_range", chemin(out), st, r < 0 ? -1 : 0, e);
    errno = e;
    return r;
}

int syncfs(int fd)
{
    static const auto reel = suivant<int (*)(int)>("syncfs");
    if (!std::getenv("VITRANE_FAUTES_SYNCFS"))
        return vider("syncfs", reel, fd);
    reel(fd);
    struct stat st {};
    ::fstat(fd, &st);
    noter("syncfs", chemin(fd), st, -1, EIO);
    errno = EIO;
    return -1;
}

int rename(const char* ancien, const char* nouveau) noexcept
{
    static const auto reel = suivant<int (*)(const char*, const char*)>("rename");
    struct stat st {};
    ::lstat(ancien, &st);
    return renommer("rename", reel(ancien, nouveau), st, AT_FDCWD, nouveau);
}

int renameat(int de, const char* ancien, int vers, const char* nouveau) noexcept
{
    static const auto reel = suivant<int (*)(int, const char*, int, const char*)>("renameat");
    struct stat st {};
    ::fstatat(de, ancien, &st, AT_SYMLINK_NOFOLLOW);
    return renommer("renameat", reel(de, ancien, vers, nouveau), st, vers, nouveau);
}

int renameat2(int de, const char* ancien, int vers, const char* nouveau, unsigned drapeaux) noexcept
{
    static const auto reel =
        suivant<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    struct stat st {};
    ::fstatat(de, ancien, &st, AT_SYMLINK_NOFOLLOW);
    return renommer("renameat2", reel(de, ancien, vers, nouveau, drapeaux), st, vers, nouveau);
}

int close(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fermerreel(fd);
    const std::string c = chemin(fd);
    // The file by its inode: one created unnamed keeps that path here whatever name it took.
    const char* faute = std::getenv("VITRANE_FAUTES_FERMETURE");
    struct stat visee {};
    const bool vise = faute && ::stat(faute, &visee) == 0 && visee.st_dev == st.st_dev &&
                      visee.st_ino == st.st_ino;
    int r = fermerreel(fd);
    int e = errno;
    if (r == 0 && vise) {
        // Closed all the same, as a network filesystem does when its last write fails late.
        r = -1;
        e = EIO;
    }
    noter("close", c, st, r, e);
    errno = e;
    return r;
}

int openat(int dirfd, const char* nom, int drapeaux, ...)
{
    static const auto reel = suivant<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    if ((drapeaux & O_CREAT) || (drapeaux & O_TMPFILE) == O_TMPFILE) {
        va_list a;
        va_start(a, drapeaux);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if ((drapeaux & O_TMPFILE) == O_TMPFILE && std::getenv("VITRANE_FAUTES_SANSNOM")) {
        struct stat st {};
        ::fstatat(dirfd, nom, &st, 0);
        noter("openat", dans(dirfd, nom), st, -1, EOPNOTSUPP);
        errno = EOPNOTSUPP;
        return -1;
    }
    return reel(dirfd, nom, drapeaux, mode);
}

// The library's functions are reached through these getters, which the copier calls by name.
using Longueur = int (*)(void*, void*, off_t);
using Etat = int (*)(void*, void*, struct stat*);
using Renommer = int (*)(void*, const char*, void*, const char*);

Longueur smbc_getFunctionFtruncate(void* ctx)
{
    static const auto reel = suivant<Longueur (*)(void*)>("smbc_getFunctionFtruncate");
    if (!std::getenv("VITRANE_FAUTES_LONGUEUR"))
        return reel(ctx);
    return [](void*, void*, off_t) {
        errno = ENOTSUP;
        return -1;
    };
}

Etat smbc_getFunctionFstat(void* ctx)
{
    static const auto reel = suivant<Etat (*)(void*)>("smbc_getFunctionFstat");
    static Etat vrai = nullptr;
    vrai = reel(ctx);
    if (!std::getenv("VITRANE_FAUTES_COURT"))
        return vrai;
    return [](void* c, void* f, struct stat* st) {
        const int r = vrai(c, f, st);
        if (r == 0 && st->st_size > 0)
            --st->st_size;
        return r;
    };
}

Renommer smbc_getFunctionRename(void* ctx)
{
    static const auto reel = suivant<Renommer (*)(void*)>("smbc_getFunctionRename");
    static Renommer vrai = nullptr;
    vrai = reel(ctx);
    if (!std::getenv("VITRANE_FAUTES_RENOMMER"))
        return vrai;
    return [](void* c, const char* de, void* c2, const char* vers) {
        // ".vitrane-", digits, ".tmp": the shape of the copy's temporary names.
        const char* nom = std::strrchr(de, '/');
        nom = nom ? nom + 1 : de;
        const size_t n = std::strlen(nom);
        if (std::strncmp(nom, ".vitrane-", 9) == 0 && n > 13 &&
            std::strcmp(nom + n - 4, ".tmp") == 0) {
            errno = EACCES;
            return -1;
        }
        return vrai(c, de, c2, vers);
    };
}

} // extern "C"
