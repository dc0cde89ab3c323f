/*
 * Implements the stop, which is a one-way flag, an eventfd and a list of wake-up callbacks, and a
 * counted pool of turns whose waiters leave when the stop comes. `declencher` sets the flag once,
 * makes the eventfd readable and calls each subscribed callback under the lock. `Tours` subscribes
 * so that the stop wakes its condition variable.
 */
#include "arret.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// If eventfd fails, fd_ is negative and `declencher` writes nothing.
Arret::Arret() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Arret::~Arret()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Arret::declencher()
{
    // Under the lock, so that no subscriber is woken after it has gone.
    std::lock_guard g(verrou_);
    // Only the first call writes and wakes; later calls return here.
    if (demande_.exchange(true))
        return;
    const std::uint64_t un = 1;
    while (fd_ >= 0 && ::write(fd_, &un, sizeof un) < 0 && errno == EINTR) {
    }
    for (const auto& r : reveils_)
        r();
}

Arret::Abonnement Arret::abonner(std::function<void()> reveil)
{
    Abonnement a;
    bool deja = false;
    {
        std::lock_guard g(verrou_);
        deja = demande_.load();
        a.arret_ = this;
        a.it_ = reveils_.insert(reveils_.end(), reveil);
    }
    // The stop was already asked, so `declencher` will not call this callback; it runs here,
    // outside the lock.
    if (deja)
        reveil();
    return a;
}

Arret::Abonnement::Abonnement(Abonnement&& autre) noexcept : arret_(autre.arret_), it_(autre.it_)
{
    autre.arret_ = nullptr;
}

Arret::Abonnement& Arret::Abonnement::operator=(Abonnement&& autre) noexcept
{
    if (this != &autre) {
        this->~Abonnement();
        arret_ = autre.arret_;
        it_ = autre.it_;
        autre.arret_ = nullptr;
    }
    return *this;
}

Arret::Abonnement::~Abonnement()
{
    if (!arret_)
        return;
    std::lock_guard g(arret_->verrou_);
    // Erasing under the lock means a concurrent `declencher` never calls a callback whose
    // subscription is gone.
    arret_->reveils_.erase(it_);
    arret_ = nullptr;
}

Tours::Tours(int n, Arret& arret) : libres_(n), nombre_(n), arret_(arret)
{
    // Notifying under the pool's lock means a waiter cannot miss the wake between testing its
    // condition and sleeping.
    abonnement_ = arret_.abonner([this] {
        std::lock_guard g(verrou_);
        libre_.notify_all();
    });
}

bool Tours::prendre()
{
    std::unique_lock g(verrou_);
    libre_.wait(g, [this] { return libres_ > 0 || arret_.demande(); });
    // A stop wins even when a turn is free.
    if (arret_.demande())
        return false;
    --libres_;
    return true;
}

void Tours::rendre()
{
    {
        std::lock_guard g(verrou_);
        ++libres_;
    }
    libre_.notify_one();
}
