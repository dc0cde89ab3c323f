#pragma once

#include "network/identites.h"

#include <QString>
#include <memory>
#include <optional>

// The controlling terminal, where an account is asked even when the output goes to a
// file: the password is typed without being shown.
class Terminal {
public:
    // None when the program has no terminal (cron, a session without one).
    static std::unique_ptr<Terminal> ouvrir();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Asks for the account a share wants; nothing when the user gives up (an empty name,
    // end of input) or when `arret` becomes readable meanwhile.
    std::optional<Identite> demander(const QString& station, const QString& partage, int arret);

private:
    explicit Terminal(int fd) : fd_(fd) {}
    void ecrire(const QString& texte);
    // One line typed after `invite`, without its end of line; false if given up.
    bool lire(const QString& invite, bool visible, QByteArray& ligne, int arret);

    int fd_ = -1;
};
