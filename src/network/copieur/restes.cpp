#include "restes.h"

#include "copy/copiefichier.h"

#include <algorithm>
#include <cerrno>

namespace copiesmb {

// A name as a share compares names: whatever its case and its form of accents.
QString plier(const char* n)
{
    // Most names are plain ASCII, which has no accents to compose and only A-Z to fold:
    // a listing of thousands need not go through Unicode's tables for them.
    const QByteArrayView v(n);
    if (std::all_of(v.begin(), v.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(v.toByteArray().toLower());
    return QString::fromUtf8(n).normalized(QString::NormalizationForm_C).toCaseFolded();
}

// A live copy's temporary file keeps a fresh date until it has its name: the source's
// dates are set only after.
qint64 recent(const libsmb_file_info& f)
{
    return f.mtime_ts.tv_sec;
}

// Lists the folder of `a`, as seen for the name `nom`; `present`, when given, a file of
// ours just made there, gives the server's time. `vue`, when given, keeps what was seen,
// for the next files copied there. False, with errno set, if the folder cannot be listed.
bool lister(const Contexte& c, const Adresse& a, const QByteArray& present, const QByteArray& nom,
            Vue* vue, Releve& r)
{
    r = {};
    SMBCFILE* d = smbc_getFunctionOpendir(c.ctx())(c.ctx(), a.dossier.constData());
    if (!d)
        return false;
    if (vue)
        *vue = Vue{true};
    const QString plie = nom.isEmpty() ? QString() : plier(nom.constData());
    while (const libsmb_file_info* f = smbc_getFunctionReaddirPlus(c.ctx())(c.ctx(), d)) {
        const QByteArray n(f->name);
        const QByteArray court = f->short_name ? QByteArray(f->short_name) : QByteArray();
        // Folded only for a name looked for: a folder may list thousands.
        r.vu =
            r.vu || (!plie.isEmpty() && ((!n.isEmpty() && (n == nom || plier(f->name) == plie)) ||
                                         (!court.isEmpty() && plier(f->short_name) == plie)));
        if (vue && f->name) {
            if ((n.startsWith(".vitrane-") || n.startsWith("vitrane-")) && n.endsWith(".ancien") &&
                !copie::ancien(n))
                vue->cotes.append(n);
            vue->ajouter(n);
            if (!court.isEmpty())
                vue->ajouter(court);
            // Neither a folder nor a reparse point (a link the server shows as such).
            if (!(f->attrs & (0x10 | 0x400)))
                vue->fichiers.insert_or_assign(n, Vue::Fichier{qint64(f->size), f->mtime_ts});
            else if (f->attrs & 0x10)
                vue->dossiers.insert(n);
        }
        if (!f->name || (f->attrs & 0x10)) // folders are never ours
            continue;
        if (!present.isEmpty() && n == present)
            r.maintenant = recent(*f);
        else if (copie::temporaire(n))
            r.restes.append({n, recent(*f)});
        else if (copie::ancien(n, nom))
            r.anciens.append({n, recent(*f)});
    }
    smbc_getFunctionClosedir(c.ctx())(c.ctx(), d);
    if (vue)
        vue->restes = !r.restes.isEmpty() || !r.anciens.isEmpty();
    return true;
}

// Puts the old file `ancien`, set aside in the folder of `a`, back under its name `nom`
// when nothing has that name. The library renames onto a taken name by deleting what is
// there: a copy between its two renames (its old file aside, its new one not yet in)
// would lose its new file as it takes the name. Its temporary file, the twin of the old
// one's name, tells it is there: the name is looked at only once that is gone, or old
// by `maintenant`, the server's time.
bool remettre(const Contexte& c, const Adresse& a, const QByteArray& ancien, const QByteArray& nom,
              std::optional<qint64> maintenant)
{
    struct stat st {};
    if (c.stat(a.dans(copie::temporairejumeau(ancien)), &st) == 0 &&
        !(maintenant && st.st_mtime < *maintenant - delaireste))
        return false;
    return c.stat(a.dans(nom), &st) != 0 && errno == ENOENT &&
           c.rename(a.dans(ancien), a.dans(nom)) == 0;
}

// What a copy killed half way may have left in the folder: an old file set aside, which
// goes back in place if nothing took its name, and temporary files, which go once they are
// old. `present`, a file of ours just made there, gives the server's time; `nom`, the
// name being copied or checked. Gives the names put back in place. `semblable`, when
// given, is false only where the listing shows that nothing there can have the name `nom`,
// in any case or as a short name: the one look at the folder spares asking for the file.
// `vue`, when given, keeps what the listing saw, for the next files copied there.
QStringList nettoyer(const Contexte& c, const Adresse& a, const QByteArray& present,
                     const QByteArray& nom, bool effacer, bool* semblable, Vue* vue)
{
    if (semblable)
        *semblable = true;
    Releve r;
    if (!lister(c, a, present, nom, vue, r))
        return {};
    auto vieux = [&](const Releve::Entree& e) {
        return effacer && r.maintenant && e.date < *r.maintenant - delaireste;
    };
    QStringList remis;
    for (const Releve::Entree& e : r.anciens) {
        const QByteArray original = *copie::ancien(e.nom, nom);
        struct stat st {};
        if (remettre(c, a, e.nom, original, r.maintenant))
            remis << QString::fromUtf8(original);
        else if (vieux(e) && c.stat(a.dans(original), &st) == 0)
            c.unlink(a.dans(e.nom));
    }
    for (const Releve::Entree& e : r.restes)
        if (vieux(e))
            c.unlink(a.dans(e.nom));
    if (vue)
        vue->restes = false;
    if (semblable)
        *semblable = r.vu || remis.contains(QString::fromUtf8(nom));
    return remis;
}

// The folder was looked at already: only this file's old version, set aside by a killed
// copy, is sought in what was seen, and put back. Gives whether a file may have the name.
bool connaitre(const Contexte& c, const Adresse& a, Vue& vue, const QByteArray& nom,
               QStringList& remis)
{
    for (qsizetype i = 0; i < vue.cotes.size(); ++i)
        if (copie::ancien(vue.cotes[i], nom) == nom) {
            if (remettre(c, a, vue.cotes[i], nom, std::nullopt))
                remis << QString::fromUtf8(nom);
            vue.cotes.removeAt(i);
            break;
        }
    return vue.porte(nom) || !remis.isEmpty();
}

bool Vue::porte(const QByteArray& nom)
{
    if (!plies) {
        plies.emplace();
        plies->reserve(noms.size());
        for (const QByteArray& n : std::as_const(noms))
            plies->insert(plier(n.constData()));
        noms.clear();
    }
    return plies->contains(plier(nom.constData()));
}

void Vue::ajouter(const QByteArray& nom)
{
    if (plies)
        plies->insert(plier(nom.constData()));
    else
        noms.append(nom);
}

} // namespace copiesmb
