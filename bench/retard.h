#pragma once

#include <QProcess>

// A propagation delay on the test network's loopback link, as long as it lives: every
// packet that arrives on lo waits `microsecondes` in bench/nfdelay (this kernel has no
// netem). On loopback each packet arrives once, so the delay is the same each way, as if
// each end delayed what it receives. Root only, inside tests/smb/reseau.sh's namespace.
class Retard {
public:
    explicit Retard(int microsecondes);
    ~Retard();
    Retard(const Retard&) = delete;
    Retard& operator=(const Retard&) = delete;
    // The delay is in place and a round trip to the server was measured to include it.
    bool ok() const { return ok_; }
    // The median of TCP connections to the server (one round trip each), in ms.
    double allerretour() const { return allerretour_; }

private:
    QProcess nfdelay_;
    bool regle_ = false;
    bool ok_ = false;
    double allerretour_ = 0;
};

// The median round trip to the server at 127.0.0.1:445, in ms: a TCP connection is one.
double allerretourserveur();
