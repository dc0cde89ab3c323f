/*
 * Tracks the memory of every process descended from the current one by scanning /proc on a
 * background thread every 3 ms, keeping each process's peak resident size (VmHWM) and the largest
 * summed Pss seen. The constructor first takes one reading and marks the processes then present
 * with -1 so later readings skip them, and only then starts the thread. arreter sets the stop flag
 * and joins the thread, and the destructor calls it. pic and processus read the kept peaks.
 */
#include "memoire.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <unistd.h>

namespace {
// The number after `cle` in a /proc file of "Key:   value kB" lines, or -1.
long champ(const char* chemin, const char* cle)
{
    FILE* f = std::fopen(chemin, "re");
    if (!f)
        return -1;
    char ligne[256];
    long v = -1;
    const size_t n = std::strlen(cle);
    while (std::fgets(ligne, sizeof ligne, f))
        if (std::strncmp(ligne, cle, n) == 0) {
            v = std::atol(ligne + n);
            break;
        }
    std::fclose(f);
    return v;
}

int parent(int pid)
{
    char chemin[64], texte[512];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/stat", pid);
    FILE* f = std::fopen(chemin, "re");
    if (!f)
        return -1;
    // Reads at most 511 bytes, which leaves room for the terminator that strrchr needs.
    const size_t n = std::fread(texte, 1, sizeof texte - 1, f);
    std::fclose(f);
    texte[n] = 0;
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const char* fin = std::strrchr(texte, ')');
    char etat;
    int pp;
    // After the last ')' come the state letter and then the parent pid; any failure gives -1.
    return fin && std::sscanf(fin + 1, " %c %d", &etat, &pp) == 2 ? pp : -1;
}
} // namespace

Memoire::Memoire()
{
    // Those already there (the link's delay) are not the copy's.
    lire();
    for (auto& [pid, h] : hwm_)
        h = -1;
    fil_ = std::thread([this] {
        while (!fin_) {
            lire();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
}

Memoire::~Memoire()
{
    arreter();
}

void Memoire::arreter()
{
    fin_ = true;
    if (fil_.joinable())
        fil_.join();
}

void Memoire::lire()
{
    // Maps every numeric /proc entry to its parent pid, or to -1 if its stat file cannot be read.
    std::map<int, int> parents;
    DIR* d = ::opendir("/proc");
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid > 0)
            parents[pid] = parent(pid);
    }
    ::closedir(d);
    std::set<int> nous{::getpid()};
    // Children have larger numbers than their parents, except after the numbers wrap:
    // go round until nothing is added.
    for (bool encore = true; encore;) {
        encore = false;
        for (const auto& [pid, pp] : parents)
            if (nous.count(pp) && nous.insert(pid).second)
                encore = true;
    }
    long somme = 0;
    for (int pid : nous) {
        // The measuring process itself is left out of both totals.
        if (pid == ::getpid())
            continue;
        char chemin[64];
        std::snprintf(chemin, sizeof chemin, "/proc/%d/status", pid);
        const auto deja = hwm_.find(pid);
        // A -1 mark from the constructor means the process was already there, so it is never
        // counted.
        if (deja != hwm_.end() && deja->second < 0)
            continue;
        const long h = champ(chemin, "VmHWM:");
        // operator[] inserts 0 for a new pid, so a failed read (-1) leaves 0, which pic and
        // processus ignore.
        if (h > hwm_[pid])
            hwm_[pid] = h;
        std::snprintf(chemin, sizeof chemin, "/proc/%d/smaps_rollup", pid);
        const long p = champ(chemin, "Pss:");
        if (p > 0)
            somme += p;
    }
    // pss_ keeps the highest sum over all readings, not the latest one.
    if (somme > pss_)
        pss_ = somme;
}

double Memoire::pic() const
{
    long s = 0;
    for (const auto& [pid, h] : hwm_)
        s += h > 0 ? h : 0;
    // Values are in kB, so peaks of 2048 and 1024 give 3.0.
    return s / 1024.0;
}

int Memoire::processus() const
{
    int n = 0;
    for (const auto& [pid, h] : hwm_)
        n += h > 0;
    return n;
}
