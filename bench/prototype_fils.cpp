// A prototype, not the product: the network copier's two jobs that run today in children
// forked after libsmbclient is set up (the writers of one large file, by pieces; the
// helpers that copy a folder's small files), done here by threads of one process, each
// with a libsmbclient context of its own, after smbc_thread_posix(). It exists to be
// measured against vitrane-reseau (bench_reseau, part 7) and run under ThreadSanitizer.
// As the copier does: a temporary name, its length set first when several write, pieces
// of 8 MiB taken in turn, then the name and the dates; guest access only.
//
//   prototype_fils gros SOURCE smb://station/share/folder/NAME [WRITERS (4)]
//   prototype_fils dossier FOLDER smb://station/share/folder/NAME [HELPERS (3)]
//
// Exit status 0 once every file is on the station under its name.
#include <libsmbclient.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// libsmbclient.h declares smbc_thread_posix(), but Debian's libsmbclient (4.17) does not
// export it, nor smbc_thread_impl(): the call would not link. What it does is hand
// Samba's utility library a table of pthread functions, by smb_thread_set_functions(),
// which libsamba-util does export: the library's global locks and its per-thread talloc
// stack then become real. The table's layout is Samba 4.17's (lib/util/smb_threads.h,
// without the member for "once" that other versions have: seen in libsamba-util's code,
// which calls the key's creation as the table's fourth function).
struct Fonctions {
    int (*creer)(const char*, void**, const char*);
    void (*detruire)(void*, const char*);
    int (*verrouiller)(void*, int, const char*);
    int (*creercle)(const char*, void**, const char*);
    void (*detruirecle)(void**, const char*);
    int (*poser)(void*, const void*, const char*);
    void* (*lire)(void*, const char*);
};
constexpr int deverrouiller = 2;

const Fonctions posix = {
    [](const char*, void** v, const char*) {
        auto* m = new pthread_mutex_t;
        pthread_mutex_init(m, nullptr);
        *v = m;
        return 0;
    },
    [](void* v, const char*) {
        pthread_mutex_destroy(static_cast<pthread_mutex_t*>(v));
        delete static_cast<pthread_mutex_t*>(v);
    },
    [](void* v, int quoi, const char*) {
        auto* m = static_cast<pthread_mutex_t*>(v);
        return quoi == deverrouiller ? pthread_mutex_unlock(m) : pthread_mutex_lock(m);
    },
    [](const char*, void** v, const char*) {
        auto* k = new pthread_key_t;
        const int r = pthread_key_create(k, nullptr);
        if (r != 0)
            delete k;
        else
            *v = k;
        return r;
    },
    [](void** v, const char*) {
        if (*v) {
            pthread_key_delete(*static_cast<pthread_key_t*>(*v));
            delete static_cast<pthread_key_t*>(*v);
            *v = nullptr;
        }
    },
    [](void* k, const void* p, const char*) {
        return pthread_setspecific(*static_cast<pthread_key_t*>(k), p);
    },
    // Asked before its key is made: the talloc stack looks for its frame first, and
    // makes the key only when it finds none.
    [](void* k, const char*) {
        return k ? pthread_getspecific(*static_cast<pthread_key_t*>(k)) : nullptr;
    },
};

// smbc_thread_posix(), from the library if it has it, else by the utility library.
const char* fils_posix()
{
    if (auto* f = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "smbc_thread_posix"))) {
        f();
        return "smbc_thread_posix";
    }
    auto* poser = reinterpret_cast<int (*)(const Fonctions*)>(
        ::dlsym(RTLD_DEFAULT, "smb_thread_set_functions"));
    if (poser && poser(&posix) == 0)
        return "smb_thread_set_functions";
    return nullptr;
}

constexpr off_t piece = 8 << 20; // the largest write a Samba server takes in one request

void auth(SMBCCTX*, const char*, const char*, char*, int, char* un, int unlen, char* pw, int pwlen)
{
    // A named guest, which the server maps to its guest account, as `smbclient -N`.
    std::snprintf(un, unlen, "%s", "invite");
    if (pwlen > 0)
        pw[0] = 0;
}

// Contexts made and freed one at a time: their setting up writes the library's global
// parameters (ThreadSanitizer saw threads race there, in store_lp_set_cmdline and the
// talloc strings it replaces, even with the thread functions set).
std::mutex reglages;
const bool sansverrou = std::getenv("PROTOTYPE_SANS_VERROU") != nullptr;

class Contexte {
public:
    Contexte()
    {
        std::unique_lock<std::mutex> g(reglages, std::defer_lock);
        if (!sansverrou)
            g.lock();
        ctx_ = smbc_new_context();
        if (!ctx_)
            return;
        smbc_setDebug(ctx_, 0);
        smbc_setTimeout(ctx_, 20000);
        // As the copier: no echo before each reuse of the connection.
        smbc_setFunctionCheckServer(ctx_, [](SMBCCTX*, SMBCSRV*) { return 0; });
        smbc_setFunctionAuthDataWithContext(ctx_, auth);
        if (!smbc_init_context(ctx_)) {
            smbc_free_context(ctx_, 0);
            ctx_ = nullptr;
        }
    }
    ~Contexte()
    {
        std::unique_lock<std::mutex> g(reglages, std::defer_lock);
        if (!sansverrou)
            g.lock();
        if (ctx_)
            smbc_free_context(ctx_, 1);
    }
    Contexte(const Contexte&) = delete;
    Contexte& operator=(const Contexte&) = delete;
    bool ok() const { return ctx_ != nullptr; }

    SMBCFILE* ouvrir(const std::string& url, int flags)
    {
        return smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), flags, 0644);
    }
    bool fermer(SMBCFILE* f) { return smbc_getFunctionClose(ctx_)(ctx_, f) == 0; }
    bool tronquer(SMBCFILE* f, off_t t) { return smbc_getFunctionFtruncate(ctx_)(ctx_, f, t) == 0; }
    // pwrite: its own handle's offset, then the bytes.
    bool ecrire(SMBCFILE* f, off_t o, const char* b, size_t n)
    {
        if (smbc_getFunctionLseek(ctx_)(ctx_, f, o, SEEK_SET) != o)
            return false;
        while (n > 0) {
            const ssize_t w = smbc_getFunctionWrite(ctx_)(ctx_, f, b, n);
            if (w <= 0)
                return false;
            b += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    bool mkdir(const std::string& url)
    {
        return smbc_getFunctionMkdir(ctx_)(ctx_, url.c_str(), 0755) == 0 || errno == EEXIST;
    }
    // The name taken: a file already there goes first (SMB renames over nothing).
    bool nommer(const std::string& de, const std::string& vers)
    {
        smbc_getFunctionUnlink(ctx_)(ctx_, vers.c_str());
        return smbc_getFunctionRename(ctx_)(ctx_, de.c_str(), ctx_, vers.c_str()) == 0;
    }
    bool dater(const std::string& url, const struct stat& st)
    {
        timeval tv[2] = {{st.st_atim.tv_sec, st.st_atim.tv_nsec / 1000},
                         {st.st_mtim.tv_sec, st.st_mtim.tv_nsec / 1000}};
        return smbc_getFunctionUtimes(ctx_)(ctx_, url.c_str(), tv) == 0;
    }

private:
    SMBCCTX* ctx_ = nullptr;
};

std::string temporaire(const std::string& url)
{
    const size_t barre = url.rfind('/');
    return url.substr(0, barre + 1) + ".vitrane-" + std::to_string(::getpid()) + "-" +
           url.substr(barre + 1);
}

bool lire(int fd, off_t o, char* b, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, b, n, o);
        if (r <= 0)
            return false;
        b += r;
        o += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// One large file by `ecrivains` connections: the copy's own (`c`) and one per thread.
bool gros(Contexte& c, const std::string& source, const std::string& url, int ecrivains)
{
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    const off_t taille = st.st_size;
    const int nombre = static_cast<int>(std::clamp<off_t>(taille / piece, 1, ecrivains));
    const std::string temp = temporaire(url);
    SMBCFILE* f = c.ouvrir(temp, O_CREAT | O_WRONLY | O_TRUNC);
    if (!f) {
        ::close(fd);
        return false;
    }
    // Pieces may arrive out of order: the length first.
    bool ok = nombre == 1 || c.tronquer(f, taille);
    std::atomic<off_t> suivant{0};
    std::atomic<bool> echec{!ok};
    auto envoyer = [&](Contexte& ctx, SMBCFILE* h) {
        const auto buf = std::make_unique_for_overwrite<char[]>(piece);
        for (;;) {
            const off_t o = suivant.fetch_add(piece);
            if (o >= taille || echec)
                return;
            const size_t n = static_cast<size_t>(std::min<off_t>(piece, taille - o));
            if (!lire(fd, o, buf.get(), n) || !ctx.ecrire(h, o, buf.get(), n)) {
                echec = true;
                return;
            }
        }
    };
    std::vector<std::thread> fils;
    for (int i = 1; i < nombre && ok; ++i)
        fils.emplace_back([&] {
            Contexte ctx;
            SMBCFILE* h = ctx.ok() ? ctx.ouvrir(temp, O_WRONLY) : nullptr;
            // A writer that cannot reach the file leaves its pieces to the others.
            if (!h)
                return;
            envoyer(ctx, h);
            if (!ctx.fermer(h))
                echec = true;
        });
    if (ok)
        envoyer(c, f);
    for (std::thread& t : fils)
        t.join();
    ok = !echec && c.fermer(f) && suivant >= taille;
    ::close(fd);
    ok = ok && c.nommer(temp, url) && c.dater(url, st);
    return ok;
}

// A folder: its sub-folders made here, its small files given to `aides` threads, each
// with its own connection, while this one sends the large files.
bool dossier(Contexte& c, const std::string& local, const std::string& url, int aides)
{
    namespace fs = std::filesystem;
    struct Fichier {
        std::string source, url;
        off_t taille;
    };
    std::deque<Fichier> petits;
    std::vector<Fichier> grands;
    bool ok = c.mkdir(url);
    std::error_code e;
    std::vector<fs::path> entrees;
    for (const fs::directory_entry& d : fs::recursive_directory_iterator(local, e))
        entrees.push_back(d.path());
    // Parents before children.
    std::sort(entrees.begin(), entrees.end());
    for (const fs::path& p : entrees) {
        const std::string dest = url + "/" + fs::relative(p, local).generic_string();
        if (fs::is_directory(p))
            ok = ok && c.mkdir(dest);
        else {
            const off_t t = static_cast<off_t>(fs::file_size(p));
            if (t < piece)
                petits.push_back({p, dest, t});
            else
                grands.push_back({p, dest, t});
        }
    }
    if (!ok || e)
        return false;
    std::mutex m;
    std::atomic<bool> echec{false};
    std::vector<std::thread> fils;
    for (int i = 0; i < aides; ++i)
        fils.emplace_back([&] {
            Contexte ctx;
            if (!ctx.ok()) {
                echec = true;
                return;
            }
            std::vector<char> buf(piece);
            for (;;) {
                Fichier f;
                {
                    std::lock_guard<std::mutex> g(m);
                    if (petits.empty() || echec)
                        return;
                    f = std::move(petits.front());
                    petits.pop_front();
                }
                const int fd = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st;
                bool bon = fd >= 0 && ::fstat(fd, &st) == 0 &&
                           lire(fd, 0, buf.data(), static_cast<size_t>(st.st_size));
                if (fd >= 0)
                    ::close(fd);
                const std::string temp = temporaire(f.url);
                SMBCFILE* h = bon ? ctx.ouvrir(temp, O_CREAT | O_WRONLY | O_TRUNC) : nullptr;
                bon = h && ctx.ecrire(h, 0, buf.data(), static_cast<size_t>(st.st_size));
                bon = h && ctx.fermer(h) && bon;
                bon = bon && ctx.nommer(temp, f.url) && ctx.dater(f.url, st);
                if (!bon)
                    echec = true;
            }
        });
    for (const Fichier& f : grands)
        if (!echec && !gros(c, f.source, f.url, 4))
            echec = true;
    for (std::thread& t : fils)
        t.join();
    return !echec;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: prototype_fils gros|dossier SOURCE URL [THREADS]\n");
        return 2;
    }
    // Before any context: the library's own locks become real ones.
    const char* fils = std::getenv("PROTOTYPE_SANS_VERROUS") ? "" : fils_posix();
    if (!fils) {
        std::fprintf(stderr, "prototype_fils: no thread functions for libsmbclient\n");
        return 1;
    }
    if (std::getenv("PROTOTYPE_DIRE"))
        std::fprintf(stderr, "prototype_fils: threads by %s\n", *fils ? fils : "nothing");
    const std::string mode = argv[1];
    Contexte c;
    if (!c.ok())
        return 1;
    bool ok = false;
    if (mode == "gros")
        ok = gros(c, argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 4);
    else if (mode == "dossier")
        ok = dossier(c, argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3);
    if (!ok)
        std::fprintf(stderr, "prototype_fils: %s failed\n", argv[3]);
    return ok ? 0 : 1;
}
