#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Credentials for a network share; kept in memory only, and wiped when the last copy of
// the password goes.
struct Identite {
    QString domaine;
    QString utilisateur;
    QString motdepasse;

    ~Identite();
};

// From now on the process holds a secret: it leaves no core dump and no other process of
// the same user may read its memory.
void protegermemoire();
// Overwrites the bytes of a buffer that held a secret, where no other copy shares them.
void effacer(QByteArray& octets);
void effacer(QString& texte);

// The credentials of the run: asked of the user when a share refuses a guest, at most
// once per "Copier", then used for every station until a server refuses them.
class Identites {
public:
    // Asks the user; nothing if they give up. Called from a copying thread.
    using Demande = std::function<std::optional<Identite>(const QString& station,
                                                          const QString& partage, bool refus)>;

    void setdemande(Demande d);
    // Credentials known from the start (given in a file): used without asking.
    void setconnue(Identite id);
    // A new copy may ask again.
    void nouvellecopie();
    std::optional<Identite> connue() const;
    // The known credentials, or the user's answer if none are known and this copy has
    // not asked yet. Copies waiting meanwhile get the same answer. Without credentials,
    // `abandon` tells whether the user was asked in this copy and gave up.
    std::optional<Identite> obtenir(const QString& station, const QString& partage,
                                    bool* abandon = nullptr);
    // A server refused these: they are forgotten, and the next question says so.
    void refusee(const Identite& id);
    // In this copy, a server refused the credentials and none has replaced them: a share
    // that then finds none was refused them too, not left without any.
    bool refuseesanssuite() const;
    // A share refused access to the user of these (a name the server does not know is
    // taken for its guest): the next copy asks again, offering to change them.
    void douteuse(const Identite& id);

private:
    mutable std::mutex verrou_;
    std::condition_variable fini_;
    Demande demande_;
    std::optional<Identite> connue_;
    bool demandee_ = false;
    bool abandonnee_ = false;
    bool douteuse_ = false;
    bool encours_ = false;
    bool refus_ = false;
    bool refuseecopie_ = false;
};
