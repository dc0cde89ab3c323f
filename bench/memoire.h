#pragma once

#include <atomic>
#include <map>
#include <thread>

// The memory of this process's descendants while it lives, read from /proc every few
// milliseconds: the copier's processes and their children, or smbclient's. Not for
// timed rounds: the reading takes a share of the processor.
class Memoire {
public:
    Memoire();
    ~Memoire();
    Memoire(const Memoire&) = delete;
    Memoire& operator=(const Memoire&) = delete;
    // Stops watching; then the figures, in MiB.
    void arreter();
    // The sum over every descendant seen of its peak resident size (VmHWM).
    double pic() const;
    // The largest sum of proportional sizes (Pss) seen at one reading: pages that
    // processes share (a fork's) counted once in all.
    double pss() const { return pss_ / 1024.0; }
    int processus() const;

private:
    void lire();
    std::map<int, long> hwm_; // kB, by pid; -1: there before, not counted
    long pss_ = 0;            // kB
    std::atomic<bool> fin_{false};
    std::thread fil_;
};
