#pragma once

#include <atomic>
#include <thread>
#include <vector>

// A station that takes every connection on the network share port and never says a
// word: what a hung machine looks like to a client.
class Muet {
public:
    explicit Muet(const char* adresse);
    ~Muet();
    Muet(const Muet&) = delete;
    Muet& operator=(const Muet&) = delete;
    bool ok() const { return ok_; }
    // How many connections it has taken so far.
    int connexions() const { return connexions_.load(); }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> fin_{false};
    std::atomic<int> connexions_{0};
    std::thread fil_;
    std::vector<int> clients_;
};
