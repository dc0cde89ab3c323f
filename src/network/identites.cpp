/*
 * Keeps the run's credentials under one mutex: obtenir asks the user through the Demande callback
 * at most once per copy, outside the lock, while other callers wait on fini_ for that answer.
 * refusee and douteuse forget a credential only when it matches the known one field by field,
 * refusee at once and douteuse at the next nouvellecopie. effacer zeroes secrets when they go, and
 * protegermemoire is called once credentials are held.
 */
#include "identites.h"

#include <sys/prctl.h>

Identite::~Identite()
{
    effacer(motdepasse);
}

void protegermemoire()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void effacer(QByteArray& octets)
{
    // Only a buffer no other copy shares is overwritten: writing through data() on a shared one
    // would first detach it and zero a fresh copy, leaving the shared bytes as they were.
    if (octets.isDetached() && !octets.isEmpty())
        std::fill(octets.data(), octets.data() + octets.size(), '\0');
    octets.clear();
}

void effacer(QString& texte)
{
    if (texte.isDetached() && !texte.isEmpty())
        std::fill(texte.data(), texte.data() + texte.size(), QChar(0));
    texte.clear();
}

void Identites::setdemande(Demande d)
{
    std::lock_guard g(verrou_);
    demande_ = std::move(d);
}

void Identites::setconnue(Identite id)
{
    protegermemoire();
    std::lock_guard g(verrou_);
    connue_ = std::move(id);
}

void Identites::nouvellecopie()
{
    std::lock_guard g(verrou_);
    demandee_ = false;
    abandonnee_ = false;
    refuseecopie_ = false;
    // A doubtful identity is dropped only here, between copies, and refus_ makes the next question
    // say it was refused.
    if (douteuse_) {
        connue_.reset();
        refus_ = true;
        douteuse_ = false;
    }
}

std::optional<Identite> Identites::connue() const
{
    std::lock_guard g(verrou_);
    return connue_;
}

std::optional<Identite> Identites::obtenir(const QString& station, const QString& partage,
                                           bool* abandon)
{
    std::unique_lock g(verrou_);
    fini_.wait(g, [this] { return !encours_; });
    if (abandon)
        *abandon = false;
    if (connue_ || demandee_ || !demande_) {
        if (abandon && !connue_)
            *abandon = abandonnee_;
        return connue_;
    }
    encours_ = true;
    demandee_ = true;
    const Demande demande = demande_;
    const bool refus = refus_;
    // The lock is released while the user answers; encours_ keeps other callers at the wait above,
    // so they get this answer instead of asking again.
    g.unlock();
    std::optional<Identite> reponse = demande(station, partage, refus);
    if (reponse)
        protegermemoire();
    g.lock();
    connue_ = std::move(reponse);
    abandonnee_ = !connue_;
    refuseecopie_ = refuseecopie_ && !connue_;
    if (abandon)
        *abandon = abandonnee_;
    refus_ = false;
    encours_ = false;
    fini_.notify_all();
    return connue_;
}

void Identites::douteuse(const Identite& id)
{
    std::lock_guard g(verrou_);
    if (connue_ && connue_->utilisateur == id.utilisateur && connue_->domaine == id.domaine &&
        connue_->motdepasse == id.motdepasse)
        douteuse_ = true;
}

void Identites::refusee(const Identite& id)
{
    std::lock_guard g(verrou_);
    if (connue_ && connue_->utilisateur == id.utilisateur && connue_->domaine == id.domaine &&
        connue_->motdepasse == id.motdepasse)
        connue_.reset();
    refus_ = true;
    refuseecopie_ = !connue_;
}

bool Identites::refuseesanssuite() const
{
    std::lock_guard g(verrou_);
    return refuseecopie_ && !connue_;
}
