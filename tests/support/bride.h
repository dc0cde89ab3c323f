#pragma once

#include <QByteArray>

// A rate limit on the test network's loopback link (a token bucket), as long as it lives:
// a slow classroom link that every copy of a test shares. Root only, in the network
// namespace that tests/smb/reseau.sh made, so that nothing outside it is slowed.
class Bride {
public:
    // `debit` in tc's words: "32mbit", "1gbit"...
    explicit Bride(const QByteArray& debit);
    ~Bride();
    Bride(const Bride&) = delete;
    Bride& operator=(const Bride&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};
