#include "noms.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Station names looked up without ever holding up the window or a stopped copy.
namespace reseau {

namespace {

// A name look-up under way. The system's resolver cannot be stopped, and a name server may
// take its time (20 s and more): each look-up runs on a thread of its own, whoever waits
// for it leaves when the copy stops, and the thread is joined once it has ended, by the
// next look-up or at the program's exit. Those who wait for one name share its look-up: a
// station checked again while its name is sought asks nothing more of the name server.
struct Recherche {
    std::mutex verrou;
    std::condition_variable fin;
    bool finie = false;
    std::vector<std::string> adresses; // numeric, sorted
};

std::vector<std::string> chercher(const std::string& hote)
{
    std::vector<std::string> adresses;
    addrinfo* r = nullptr;
    const addrinfo indices{0, AF_UNSPEC, SOCK_STREAM, 0, 0, nullptr, nullptr, nullptr};
    if (::getaddrinfo(hote.c_str(), nullptr, &indices, &r) != 0 || !r)
        return adresses;
    for (const addrinfo* a = r; a; a = a->ai_next) {
        char texte[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, texte, sizeof texte, nullptr, 0,
                          NI_NUMERICHOST) == 0)
            adresses.emplace_back(texte);
    }
    ::freeaddrinfo(r);
    std::sort(adresses.begin(), adresses.end());
    return adresses;
}

// The names being sought, and the threads that seek them.
class Recherches {
public:
    ~Recherches()
    {
        // At the exit: the look-ups still under way are waited for, none is left running.
        std::list<Fil> fils;
        {
            std::lock_guard g(verrou_);
            fils.swap(fils_);
        }
        for (Fil& f : fils)
            f.fil.join();
    }

    // The look-up of `hote`, joined if one is under way, started otherwise; null when no
    // thread can be had.
    std::shared_ptr<Recherche> rejoindre(const std::string& hote)
    {
        std::list<Fil> finis;
        std::shared_ptr<Recherche> r;
        {
            std::lock_guard g(verrou_);
            for (auto it = fils_.begin(); it != fils_.end();)
                if (it->fini) {
                    auto suivant = std::next(it);
                    finis.splice(finis.end(), fils_, it);
                    it = suivant;
                } else {
                    ++it;
                }
            std::shared_ptr<Recherche>& encours = encours_[hote];
            if (!encours) {
                auto nouvelle = std::make_shared<Recherche>();
                fils_.emplace_back();
                auto ici = std::prev(fils_.end());
                try {
                    ici->fil =
                        std::thread([this, hote, nouvelle, ici] { chercher(hote, nouvelle, ici); });
                    encours = nouvelle;
                } catch (const std::system_error&) {
                    fils_.erase(ici);
                    encours_.erase(hote);
                }
            }
            r = encours;
        }
        for (Fil& f : finis)
            f.fil.join();
        return r;
    }

private:
    struct Fil {
        std::thread fil;
        bool fini = false;
    };

    void chercher(const std::string& hote, const std::shared_ptr<Recherche>& r,
                  std::list<Fil>::iterator ici)
    {
        std::vector<std::string> a = reseau::chercher(hote);
        {
            std::lock_guard g(r->verrou);
            r->adresses = std::move(a);
            r->finie = true;
            r->fin.notify_all();
        }
        std::lock_guard g(verrou_);
        encours_.erase(hote);
        ici->fini = true;
    }

    std::mutex verrou_;
    std::map<std::string, std::shared_ptr<Recherche>> encours_;
    std::list<Fil> fils_;
};

Recherches& recherches()
{
    static Recherches r;
    return r;
}

} // namespace

std::vector<std::string> resoudre(const std::string& hote, Arret& arret)
{
    const std::shared_ptr<Recherche> r = recherches().rejoindre(hote);
    if (!r)
        return chercher(hote); // no thread to be had: waited for here
    const Arret::Abonnement abonnement = arret.abonner([&r] {
        std::lock_guard g(r->verrou);
        r->fin.notify_all();
    });
    std::unique_lock g(r->verrou);
    r->fin.wait(g, [&] { return r->finie || arret.demande(); });
    return r->finie ? r->adresses : std::vector<std::string>{};
}

} // namespace reseau
