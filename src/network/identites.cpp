#include "identites.h"

void Identites::setdemande(Demande d)
{
    std::lock_guard g(verrou_);
    demande_ = std::move(d);
}

void Identites::setconnue(Identite id)
{
    std::lock_guard g(verrou_);
    connue_ = std::move(id);
}

void Identites::nouvellecopie()
{
    std::lock_guard g(verrou_);
    demandee_ = false;
}

std::optional<Identite> Identites::connue() const
{
    std::lock_guard g(verrou_);
    return connue_;
}

std::optional<Identite> Identites::obtenir(const QString& station, const QString& partage)
{
    std::unique_lock g(verrou_);
    fini_.wait(g, [this] { return !encours_; });
    if (connue_ || demandee_ || !demande_)
        return connue_;
    encours_ = true;
    demandee_ = true;
    const Demande demande = demande_;
    const bool refus = refus_;
    g.unlock();
    std::optional<Identite> reponse = demande(station, partage, refus);
    g.lock();
    connue_ = std::move(reponse);
    refus_ = false;
    encours_ = false;
    fini_.notify_all();
    return connue_;
}

void Identites::refusee(const Identite& id)
{
    std::lock_guard g(verrou_);
    if (connue_ && connue_->utilisateur == id.utilisateur && connue_->domaine == id.domaine &&
        connue_->motdepasse == id.motdepasse)
        connue_.reset();
    refus_ = true;
}
