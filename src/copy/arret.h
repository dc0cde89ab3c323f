#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

// The user's "stop", seen by every part of a copy: a flag to test between two steps, a
// descriptor that a thread waiting on other descriptors wakes on, and a call to whoever
// waits on a condition of its own.
class Arret {
public:
    Arret();
    ~Arret();
    Arret(const Arret&) = delete;
    Arret& operator=(const Arret&) = delete;

    // Once asked, the stop stays asked. Any thread.
    void declencher();
    bool demande() const { return demande_.load(); }
    // Readable from the moment the stop is asked.
    int fd() const { return fd_; }

    // `reveil` is called once when the stop is asked (at once if it already is), until
    // the returned subscription is dropped.
    class Abonnement {
    public:
        Abonnement() = default;
        Abonnement(Abonnement&& autre) noexcept;
        Abonnement& operator=(Abonnement&& autre) noexcept;
        ~Abonnement();

    private:
        friend class Arret;
        Arret* arret_ = nullptr;
        std::list<std::function<void()>>::iterator it_;
    };
    [[nodiscard]] Abonnement abonner(std::function<void()> reveil);

private:
    std::atomic<bool> demande_{false};
    int fd_ = -1;
    std::mutex verrou_;
    std::list<std::function<void()>> reveils_;
};

// The turns to send data: at most `n` copies move their data at once. A copy waits for a
// turn without polling, and every waiter leaves at once when the stop is asked.
class Tours {
public:
    Tours(int n, Arret& arret);
    Tours(const Tours&) = delete;
    Tours& operator=(const Tours&) = delete;

    // False when the stop was asked before a turn came.
    [[nodiscard]] bool prendre();
    // How many turns there are.
    int nombre() const { return nombre_; }
    void rendre();

private:
    std::mutex verrou_;
    std::condition_variable libre_;
    int libres_;
    const int nombre_;
    Arret& arret_;
    Arret::Abonnement abonnement_;
};
