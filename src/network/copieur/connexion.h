#pragma once

#include "copiesmb.h"
#include "copy/cause.h"
#include "network/identites.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>
#include <libsmbclient.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

// The connection to a station and its errors: the library's context with its credentials,
// the address in the library's forms, the way in to the folder and what its failures mean.
namespace copiesmb {

struct Vue;

bool resolu(const QString& station);
Erreur erreursmb(int e, const QString& station);
Erreur arretprocessus();

class Contexte {
public:
    explicit Contexte(std::optional<Identite> id) : id_(std::move(id))
    {
        if (id_) {
            domaine_ = id_->domaine.toUtf8();
            utilisateur_ = id_->utilisateur.toUtf8();
            motdepasse_ = id_->motdepasse.toUtf8();
        }
        ctx_ = smbc_new_context();
        if (!ctx_)
            return;
        smbc_setDebug(ctx_, 0);
        smbc_setTimeout(ctx_, delaims);
        // The library sends an echo before reusing its connection, a round trip for each
        // few requests: this process lives for one copy, and a connection that broke fails
        // the request that follows as surely.
        smbc_setFunctionCheckServer(ctx_, [](SMBCCTX*, SMBCSRV*) { return 0; });
        smbc_setOptionUserData(ctx_, this);
        smbc_setFunctionAuthDataWithContext(ctx_, &Contexte::auth);
        // Credentials given are used or refused, never replaced by a guest session.
        if (id_)
            smbc_setOptionNoAutoAnonymousLogin(ctx_, 1);
        if (!smbc_init_context(ctx_)) {
            smbc_free_context(ctx_, 0);
            ctx_ = nullptr;
        }
    }
    ~Contexte()
    {
        if (ctx_ && !laisse_)
            smbc_free_context(ctx_, 1);
        motdepasse_.fill('\0');
    }
    // The copy is over and its process ends with it: the connection is left for the
    // server to close as it drops, rather than undone request by request before the
    // program hears the end.
    void laisser() { laisse_ = true; }
    Contexte(const Contexte&) = delete;
    Contexte& operator=(const Contexte&) = delete;

    SMBCCTX* ctx() const { return ctx_; }
    bool avecidentite() const { return id_.has_value(); }
    // The share refuses hidden names (a school's `veto files`): the copy's own names show.
    bool visibles() const { return visibles_; }
    void montrer() const { visibles_ = true; }

    int stat(const QByteArray& url, struct stat* st) const
    {
        return smbc_getFunctionStat(ctx_)(ctx_, url.constData(), st);
    }
    int fermer(SMBCFILE* f) const { return smbc_getFunctionClose(ctx_)(ctx_, f); }
    int unlink(const QByteArray& url) const
    {
        return smbc_getFunctionUnlink(ctx_)(ctx_, url.constData());
    }
    int rename(const QByteArray& de, const QByteArray& vers) const
    {
        return smbc_getFunctionRename(ctx_)(ctx_, de.constData(), ctx_, vers.constData());
    }

private:
    static void auth(SMBCCTX* c, const char*, const char*, char* wg, int wglen, char* un, int unlen,
                     char* pw, int pwlen)
    {
        auto* self = static_cast<Contexte*>(smbc_getOptionUserData(c));
        auto copier = [](char* vers, int taille, const QByteArray& texte) {
            if (taille <= 0)
                return;
            const int n = std::min<int>(taille - 1, static_cast<int>(texte.size()));
            std::memcpy(vers, texte.constData(), n);
            vers[n] = '\0';
        };
        if (!self->domaine_.isEmpty())
            copier(wg, wglen, self->domaine_);
        if (self->id_) {
            copier(un, unlen, self->utilisateur_);
            copier(pw, pwlen, self->motdepasse_);
            return;
        }
        // Without credentials, a named guest, a user the server maps to its guest account
        // whatever the password (the library sends no empty one): the anonymous null user
        // may not write into a folder it just made. A server that refuses that name is
        // then asked anonymously by the library, as before.
        copier(un, unlen, QByteArrayLiteral("guest"));
        copier(pw, pwlen, QByteArrayLiteral("guest"));
    }

    std::optional<Identite> id_;
    QByteArray domaine_, utilisateur_, motdepasse_;
    SMBCCTX* ctx_ = nullptr;
    mutable bool visibles_ = false;
    bool laisse_ = false;
};

// One smb://station/share/folders/name address, in the forms the library takes.
struct Adresse {
    QString station, partage, nom;
    QByteArray dossier, racinepartage, porte;

    // False when the address lacks a station, a share or a folder.
    bool lire(const QString& url)
    {
        const QString chemin = url.mid(6);
        station = chemin.section(QLatin1Char('/'), 0, 0);
        partage = chemin.section(QLatin1Char('/'), 1, 1);
        const qsizetype barre = url.lastIndexOf(QLatin1Char('/'));
        nom = url.mid(barre + 1);
        // Names travel percent-encoded in the library's addresses.
        auto adresse = [](const QString& texte) { return texte.toUtf8().toPercentEncoding("/:"); };
        dossier = adresse(url.left(barre + 1));
        racinepartage = adresse(QStringLiteral("smb://%1/%2").arg(station, partage));
        porte = adresse(QStringLiteral("smb://%1/").arg(station));
        return !station.isEmpty() && !partage.isEmpty() && chemin.count(QLatin1Char('/')) >= 2;
    }
    QByteArray dans(const QByteArray& n) const { return dossier + n.toPercentEncoding(); }
};

bool ancienprotocole(const Adresse& a, const std::optional<Identite>& id);

using Demande = std::function<std::optional<Identite>(const QString&, const QString&)>;
Erreur joindre(const Adresse& a, std::optional<Identite>& id, const Demande& demander,
               std::unique_ptr<Contexte>& c, const bool* abandon = nullptr, Vue* vue = nullptr);

} // namespace copiesmb
