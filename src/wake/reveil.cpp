/*
 * Each machine gets a thread of its own running attendre, which tries it, wakes it when it is off
 * and its address is in the Carnet, then polls it. States live in postes_ under verrou_, and each
 * change is emitted from the machine's own thread. restants_ counts the threads not yet finished,
 * so fin fires once, from the last one. annuler only sets a flag and wakes the sleeping threads;
 * the destructor cancels, then joins, so no thread outlives the object.
 */
#include "reveil.h"

#include "carnet.h"

#include <chrono>

namespace {
// How long a try to reach a machine waits for its answer.
constexpr int essai = 1000;
} // namespace

Reveil::Reveil(QList<allumage::Hote> hotes, Carnet& carnet, int limite, QObject* parent)
    : QObject(parent), carnet_(carnet), limite_(limite)
{
    for (const allumage::Hote& h : hotes)
        postes_.append(Poste{h, Etat::Recherche, 0, {}});
}

Reveil::~Reveil()
{
    annuler();
    for (std::thread& f : fils_)
        f.join();
}

void Reveil::demarrer()
{
    {
        std::lock_guard g(verrou_);
        // A second call, once threads exist, does nothing; with no machine no thread starts, so
        // fin is never emitted and fini stays false.
        if (!fils_.empty() || postes_.isEmpty())
            return;
        restants_ = static_cast<int>(postes_.size());
    }
    for (int i = 0; i < postes_.size(); ++i)
        fils_.emplace_back([this, i] { attendre(i); });
}

void Reveil::annuler()
{
    std::lock_guard g(verrou_);
    annule_ = true;
    arret_.notify_all();
}

bool Reveil::fini() const
{
    std::lock_guard g(verrou_);
    // False before demarrer even though restants_ is then zero, since fils_ is still empty.
    return !fils_.empty() && restants_ == 0;
}

QList<Reveil::Poste> Reveil::postes() const
{
    std::lock_guard g(verrou_);
    return postes_;
}

void Reveil::etat(int i, Etat e, int secondes, const QString& raison)
{
    {
        std::lock_guard g(verrou_);
        postes_[i].etat = e;
        postes_[i].secondes = secondes;
        postes_[i].raison = raison;
    }
    emit change(i);
}

void Reveil::attendre(int i)
{
    using horloge = std::chrono::steady_clock;
    const allumage::Hote h = postes_[i].hote; // set once, before the threads
    // When the machine answers, its address is learned and kept before the state is shown and
    // allume is emitted; the thread whose decrement brings restants_ to zero is the one that emits
    // fin.
    const auto finir = [this, h](int i, Etat e, int secondes = 0, const QString& raison = {}) {
        if (e == Etat::DejaAllume || e == Etat::Reveille)
            if (const std::optional<allumage::Adresse> a = allumage::apprendre(h.nom))
                carnet_.retenir(h.nom, *a);
        etat(i, e, secondes, raison);
        if (e == Etat::DejaAllume || e == Etat::Reveille)
            emit allume(i);
        bool dernier = false;
        {
            std::lock_guard g(verrou_);
            dernier = --restants_ == 0;
        }
        if (dernier)
            emit fin();
    };
    const auto annule = [this] {
        std::lock_guard g(verrou_);
        return annule_;
    };

    const std::optional<allumage::Adresse> a = carnet_.adresse(h.nom);
    const QString connue = a ? a->ip : QString();
    if (allumage::repond(h, essai, connue))
        return finir(i, Etat::DejaAllume);
    if (annule())
        return finir(i, Etat::Annule);
    if (!a)
        return finir(i, Etat::Inconnue);
    bool envoyer = false;
    {
        std::lock_guard g(verrou_);
        // insert tells whether this MAC was new, so for two names sharing one address only the
        // first thread sends the packet; the other still waits and polls like the first.
        envoyer = envoyes_.insert(a->mac).second;
    }
    if (envoyer)
        if (const Erreur e = allumage::reveiller(*a))
            return finir(i, Etat::Echec, 0, e.raison());

    const auto depart = horloge::now();
    const auto ecoule = [&] {
        return int(
            std::chrono::duration_cast<std::chrono::seconds>(horloge::now() - depart).count());
    };
    etat(i, Etat::Demarrage);
    // Tries start one second apart: a try that fails after 300 ms is followed by a 700 ms wait,
    // and one that takes its full second by none. With limite_ at 60, Muet comes on the first
    // failed try at 60 s or more.
    for (;;) {
        const auto essai_ = horloge::now();
        if (allumage::repond(h, essai, connue))
            return finir(i, Etat::Reveille, ecoule());
        if (ecoule() >= limite_)
            return finir(i, Etat::Muet, ecoule());
        std::unique_lock g(verrou_);
        arret_.wait_until(g, essai_ + std::chrono::seconds(1), [this] { return annule_; });
        if (annule_) {
            g.unlock();
            return finir(i, Etat::Annule, ecoule());
        }
        g.unlock();
        etat(i, Etat::Demarrage, ecoule());
    }
}

QString Reveil::texte(const Poste& p, bool court)
{
    switch (p.etat) {
    case Etat::Recherche:
        return QStringLiteral("recherche…");
    case Etat::DejaAllume:
        return QStringLiteral("déjà allumé");
    case Etat::Inconnue:
        return court ? QStringLiteral("adresse inconnue")
                     : QStringLiteral("adresse matérielle inconnue : allumez-le une fois à la "
                                      "main, le programme la retiendra");
    case Etat::Demarrage:
        return QStringLiteral("démarrage… %1 s").arg(p.secondes);
    case Etat::Reveille:
        return QStringLiteral("réveillé en %1 s").arg(p.secondes);
    case Etat::Muet:
        return QStringLiteral("ne répond pas après %1 s").arg(p.secondes);
    case Etat::Annule:
        return QStringLiteral("attente annulée");
    case Etat::Echec:
        return QStringLiteral("paquet de réveil non envoyé (%1)").arg(p.raison);
    }
    return {};
}
