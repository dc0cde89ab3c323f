/*
 * Translates each failure cause into its pipe word, run-time number and the French texts shown to
 * users, and maps system errno codes onto causes. Two constant tables drive it: `textes`, indexed
 * directly by a cause's enum value, and `codes`, searched linearly by errno. `Erreur::systeme` and
 * `Erreur::depuiscle` build an `Erreur` from outside data. Every accessor of `Erreur` reads its
 * fields from the single `textes` row of its cause. A compile-time check keeps the two indexings
 * in step, so a cause can never read a neighbour's row.
 */
#include "cause.h"

#include <QByteArray>
#include <cerrno>
#include <iterator>

namespace {

// One row a cause: its word on the network copier's pipe, its run-time number, the
// description a message box shows and the reason a copy report shows. "%1" stands for
// the failure's detail.
struct Texte {
    // Must equal the row's own index; `complete()` rejects the build otherwise.
    Cause cause;
    // The word sent over the network copier's pipe; `depuiscle` matches it byte for byte, so every
    // row's word stays distinct.
    const char* cle;
    // Several causes share one number, e.g. every "station" failure gives `numeros::indisponible`,
    // so the number alone does not identify the cause.
    int numero;
    // Passed through `remplir`: a "%1" here is replaced by the failure's detail, and without one
    // the detail is dropped.
    const char* description;
    // Also filled by `remplir`. For `Cause::Systeme` it is just "%1", so the report shows the
    // detail alone.
    const char* raison;
    // The station itself could not be reached: its other lines need not wait for it.
    bool injoignable = false;
    // What a message says of a file to copy refused for this cause, "%1" its path.
    const char* source = nullptr;
    // Said "station injoignable": it may be switched off (a hung one is not).
    bool eteinte = false;
};

// Rows that stop after `raison` leave `injoignable` false, `source` null and `eteinte` false.
// `StationEteinte`, `StationInjoignable`, `ReseauInjoignable`, `ConnexionRefusee` and `NomInconnu`
// set both flags. `AncienProtocole` and `DelaiDepasse` set only `injoignable`, since the station
// did answer or may be hung.
constexpr Texte textes[] = {
    {Cause::Aucune, "aucune", 0, "", "copié"},
    {Cause::Annulee, "annulee", numeros::interruption, "Interruption par l'utilisateur",
     "non copié (copie annulée)"},
    {Cause::SourceIntrouvable, "source-introuvable", numeros::fichierintrouvable,
     "Fichier introuvable", "fichier d'origine introuvable", false,
     "Le fichier à copier est introuvable :\r\n%1"},
    {Cause::NomSourceIllisible, "nom-source-illisible", numeros::fichierintrouvable,
     "Fichier introuvable (son nom n'est pas écrit en UTF-8 : ce programme ne peut pas le lire)",
     "nom du fichier d'origine illisible (il n'est pas écrit en UTF-8)", false,
     "Le nom du fichier à copier n'est pas écrit en UTF-8 : ce programme ne peut pas le "
     "lire, ni l'écrire sur les postes.\r\n%1\r\nRenommez-le (les caractères illisibles "
     "sont montrés « \uFFFD »)."},
    {Cause::NomSourceControle, "nom-source-controle", numeros::nomincorrect,
     "Nom de fichier incorrect (il contient un caractère de contrôle)",
     "nom du fichier d'origine refusé (il contient un caractère de contrôle)", false,
     "Le nom du fichier à copier contient un caractère de contrôle (une touche invisible), "
     "qu'aucun poste ne prendrait :\r\n%1\r\nRenommez-le."},
    {Cause::SourceChangee, "source-changee", numeros::acces,
     "Le fichier d'origine a changé pendant la copie",
     "le fichier d'origine a changé pendant la copie"},
    {Cause::ModifieRamassage, "modifie-pendant-ramassage", numeros::acces,
     "Le fichier a changé pendant le ramassage", "modifié pendant le ramassage"},
    {Cause::Identique, "identique", numeros::fichierexistant,
     "Destination identique au fichier d'origine", "destination identique au fichier d'origine"},
    {Cause::DansLaSource, "dans-la-source", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (destination à l'intérieur du dossier copié)",
     "destination à l'intérieur du dossier copié"},
    {Cause::Dossier, "dossier", numeros::modeincorrect,
     "Ce n'est pas un fichier ordinaire (c'est un dossier)",
     "pas un fichier ordinaire (c'est un dossier)", false,
     "Le fichier à copier est un dossier, pas un fichier ordinaire :\r\n%1"},
    {Cause::Tube, "tube", numeros::modeincorrect,
     "Ce n'est pas un fichier ordinaire (c'est un tube)",
     "pas un fichier ordinaire (c'est un tube)", false,
     "Le fichier à copier est un tube, pas un fichier ordinaire :\r\n%1"},
    {Cause::Prise, "prise", numeros::modeincorrect,
     "Ce n'est pas un fichier ordinaire (c'est une prise réseau)",
     "pas un fichier ordinaire (c'est une prise réseau)", false,
     "Le fichier à copier est une prise réseau, pas un fichier ordinaire :\r\n%1"},
    {Cause::Peripherique, "peripherique", numeros::modeincorrect,
     "Ce n'est pas un fichier ordinaire (c'est un périphérique)",
     "pas un fichier ordinaire (c'est un périphérique)", false,
     "Le fichier à copier est un périphérique, pas un fichier ordinaire :\r\n%1"},
    {Cause::DossierIntrouvable, "dossier-introuvable", numeros::chemin,
     "Chemin d'accès introuvable", "dossier introuvable"},
    {Cause::PasUnDossier, "pas-un-dossier", numeros::chemin,
     "Chemin d'accès introuvable (un élément du chemin n'est pas un dossier)",
     "dossier introuvable (un élément du chemin n'est pas un dossier)"},
    {Cause::EstUnDossier, "est-un-dossier", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (c'est un dossier)", "la destination est un dossier"},
    {Cause::EstUnFichier, "est-un-fichier", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (c'est un fichier, pas un dossier)",
     "la destination est un fichier, pas un dossier"},
    {Cause::MemeNomStation, "meme-nom-station", numeros::fichierexistant,
     "Le fichier existe déjà (même nom que « %1 » pour la station, qui ne distingue pas "
     "majuscules et minuscules)",
     "même nom que « %1 » pour la station (elle ne distingue pas majuscules et minuscules)"},
    {Cause::Remplacee, "remplacee", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (remplacé par une autre copie au même moment)",
     "remplacé par une autre copie au même moment"},
    {Cause::AccesRefuse, "acces-refuse", numeros::permission, "Permission refusée", "accès refusé"},
    {Cause::LectureSeule, "lecture-seule", numeros::permission,
     "Permission refusée (support en lecture seule)", "accès refusé (support en lecture seule)"},
    {Cause::EnUtilisation, "en-utilisation", numeros::permission,
     "Permission refusée (fichier en cours d'utilisation)", "fichier en cours d'utilisation"},
    {Cause::DisquePlein, "disque-plein", numeros::disqueplein, "Disque plein", "disque plein"},
    {Cause::QuotaDepasse, "quota-depasse", numeros::disqueplein, "Disque plein (quota dépassé)",
     "disque plein (quota dépassé)"},
    {Cause::TropGrand, "trop-grand", numeros::disqueplein, "Disque plein (fichier trop grand)",
     "fichier trop grand pour la destination"},
    {Cause::NomTropLong, "nom-trop-long", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (nom trop long)", "nom trop long"},
    {Cause::TropDeLiens, "trop-de-liens", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (trop de liens)", "trop de liens"},
    {Cause::EntreeSortie, "entree-sortie", numeros::entreesortie,
     "Erreur d'entrée/sortie sur le périphérique", "erreur d'entrée/sortie"},
    {Cause::PeripheriqueIndisponible, "peripherique-indisponible", numeros::indisponible,
     "Périphérique non disponible", "périphérique non disponible"},
    {Cause::TropDeFichiers, "trop-de-fichiers", numeros::tropdefichiers, "Trop de fichiers",
     "trop de fichiers ouverts"},
    {Cause::AutreDisque, "autre-disque", numeros::renommage,
     "Impossible de renommer avec un lecteur différent",
     "impossible de renommer vers un autre disque"},
    {Cause::StationEteinte, "station-eteinte", numeros::indisponible,
     "Périphérique non disponible (station éteinte)", "station injoignable", true, nullptr, true},
    {Cause::StationInjoignable, "station-injoignable", numeros::indisponible,
     "Périphérique non disponible (station injoignable)", "station injoignable", true, nullptr,
     true},
    {Cause::ReseauInjoignable, "reseau-injoignable", numeros::indisponible,
     "Périphérique non disponible (réseau injoignable)", "station injoignable", true, nullptr,
     true},
    {Cause::ConnexionRefusee, "connexion-refusee", numeros::indisponible,
     "Périphérique non disponible (connexion refusée)", "station injoignable", true, nullptr, true},
    // The station answered, then cut the connection: it is not switched off.
    {Cause::ConnexionInterrompue, "connexion-interrompue", numeros::indisponible,
     "Périphérique non disponible (connexion coupée par la station)",
     "connexion coupée par la station"},
    // It answered: it is on, whatever it cannot say.
    {Cause::AncienProtocole, "ancien-protocole", numeros::indisponible,
     "Périphérique non disponible (la station ne parle que l'ancien protocole SMB1 ; pour "
     "l'accepter, mettez « client min protocol = NT1 » dans /etc/samba/smb.conf)",
     "la station ne parle que l'ancien protocole SMB1 (pour l'accepter : « client min protocol "
     "= NT1 » dans /etc/samba/smb.conf)",
     true},
    {Cause::NomInconnu, "nom-inconnu", numeros::indisponible,
     "Périphérique non disponible (nom de station inconnu)", "station injoignable (nom inconnu)",
     true, nullptr, true},
    {Cause::DelaiDepasse, "delai-depasse", numeros::indisponible,
     "Périphérique non disponible (délai dépassé)", "délai dépassé", true},
    {Cause::PartageIntrouvable, "partage-introuvable", numeros::chemin,
     "Chemin d'accès introuvable (partage introuvable)", "partage introuvable"},
    {Cause::NomRefuse, "nom-refuse", numeros::nomincorrect,
     "Nom de fichier incorrect (refusé par la station : %1)", "nom refusé par la station (%1)"},
    {Cause::MotDePasseRefuse, "mot-de-passe-refuse", numeros::motdepasse, "Mot de passe refusé",
     "mot de passe refusé"},
    {Cause::IdentificationNecessaire, "identification-necessaire", numeros::permission,
     "Permission refusée (identification nécessaire)", "identification nécessaire"},
    {Cause::CopieurIndisponible, "copieur-indisponible", numeros::erreurinterne,
     "Copieur réseau indisponible : %1", "copieur réseau indisponible (%1)"},
    {Cause::FichierIncomplet, "fichier-incomplet", numeros::entreesortie,
     "Erreur d'entrée/sortie sur le périphérique (la station n'a pas gardé tout le fichier)",
     "la station n'a pas gardé tout le fichier (rien n'a été remplacé)"},
    {Cause::InterfaceAbsente, "interface-absente", numeros::indisponible,
     "Périphérique non disponible (interface réseau « %1 » absente)",
     "interface réseau « %1 » absente de cet ordinateur"},
    {Cause::LecteurWindows, "lecteur-windows", numeros::indisponible, "Chemin non disponible",
     "chemin non disponible sur ce système (lecteur « %1: » de Windows)"},
    {Cause::CheminWindows, "chemin-windows", numeros::indisponible, "Chemin non disponible",
     "chemin non disponible sur ce système (chemin écrit à la manière de Windows)"},
    {Cause::CheminReseauIncomplet, "chemin-reseau-incomplet", numeros::indisponible,
     "Chemin non disponible (chemin réseau incomplet)",
     "chemin réseau incomplet (il faut la station, puis le partage : "
     "« \\\\station\\partage\\dossier\\ »)"},
    {Cause::CheminIncomplet, "chemin-incomplet", numeros::chemin,
     "Chemin d'accès incomplet (il ne part pas de la racine)",
     "chemin incomplet (il doit commencer par « / » ou par « \\\\station\\ »)"},
    {Cause::CaractereControle, "caractere-controle", numeros::nomincorrect,
     "Nom de fichier incorrect (%1, montré « ■ »)",
     "chemin refusé (il contient un %1, montré « ■ »)"},
    {Cause::FichierDejaOuvert, "fichier-deja-ouvert", numeros::fichierdejaouvert,
     "Fichier déjà ouvert", "fichier déjà ouvert"},
    {Cause::NumeroEnregistrement, "numero-enregistrement", numeros::enregistrement,
     "Numéro d'enregistrement incorrect", "numéro d'enregistrement incorrect"},
    {Cause::LienEtranger, "lien-etranger", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (c'est un lien symbolique qui appartient à un "
     "autre utilisateur : il n'est pas suivi)",
     "lien symbolique d'un autre utilisateur, non suivi"},
    {Cause::LienPendant, "lien-pendant", numeros::acces,
     "Erreur d'accès au chemin ou au fichier (c'est un lien symbolique vers un fichier qui "
     "n'existe pas : ce fichier n'est pas créé)",
     "lien symbolique vers un fichier absent, non suivi"},
    {Cause::LienNonSuivi, "lien-non-suivi", numeros::modeincorrect,
     "Ce n'est pas un fichier ordinaire (c'est un lien symbolique, qui n'est pas suivi)",
     "lien symbolique, non suivi"},
    {Cause::Systeme, "systeme", numeros::acces, "Erreur d'accès au chemin ou au fichier : %1",
     "%1"},
};

// One row a cause, in the enum's order, so that a cause finds its row by its value and
// none can fall back on another's words.
constexpr bool complete()
{
    // `Systeme` must stay the enum's last value: the size is measured against it, so a cause added
    // after it would fall outside this check.
    if (std::size(textes) != static_cast<std::size_t>(Cause::Systeme) + 1)
        return false;
    // A row out of order fails here, even when the count is right.
    for (std::size_t i = 0; i < std::size(textes); ++i)
        if (textes[i].cause != static_cast<Cause>(i))
            return false;
    // Being constexpr, this runs at compile time only, through the static_assert below.
    return true;
}
// Makes the unchecked indexing in `texte` sound for every value of the enum.
static_assert(complete(), "the table of causes must hold every cause, in the enum's order");

// Constant time, with no search and no fallback row: correctness rests entirely on the
// static_assert above.
const Texte& texte(Cause c)
{
    // Only enum values inside the table are valid here; an integer cast to `Cause` outside the
    // enum's range would read past the array.
    return textes[static_cast<std::size_t>(c)];
}

// The system's codes in French words; the system's own texts follow its locale, which is
// often English.
struct Code {
    // Compared with `==` during a linear search; should two errno names share a value on a
    // platform, the first row listed is the one found.
    int errnum;
    // `Cause::Systeme` marks a code with no cause of its own; its text then comes from `mots`.
    Cause cause;
    // Read only for `Systeme` rows, where it is never null in this table.
    const char* mots; // for the codes that have no cause of their own
};

// Several codes share a cause, e.g. EACCES and EPERM both give `AccesRefuse`. ECANCELED is treated
// as the user's stop.
constexpr Code codes[] = {
    {ENOENT, Cause::DossierIntrouvable, nullptr},
    {ENOTDIR, Cause::PasUnDossier, nullptr},
    {EISDIR, Cause::EstUnDossier, nullptr},
    {EACCES, Cause::AccesRefuse, nullptr},
    {EPERM, Cause::AccesRefuse, nullptr},
    {EROFS, Cause::LectureSeule, nullptr},
    {ENOSPC, Cause::DisquePlein, nullptr},
    {EDQUOT, Cause::QuotaDepasse, nullptr},
    {EFBIG, Cause::TropGrand, nullptr},
    {ETXTBSY, Cause::EnUtilisation, nullptr},
    {EBUSY, Cause::EnUtilisation, nullptr},
    {ENAMETOOLONG, Cause::NomTropLong, nullptr},
    {ELOOP, Cause::TropDeLiens, nullptr},
    {EIO, Cause::EntreeSortie, nullptr},
    {ENXIO, Cause::PeripheriqueIndisponible, nullptr},
    {ENODEV, Cause::PeripheriqueIndisponible, nullptr},
    {EHOSTDOWN, Cause::StationEteinte, nullptr},
    {EHOSTUNREACH, Cause::StationInjoignable, nullptr},
    {ENETUNREACH, Cause::ReseauInjoignable, nullptr},
    {ENETDOWN, Cause::ReseauInjoignable, nullptr},
    {ECONNREFUSED, Cause::ConnexionRefusee, nullptr},
    {ECONNRESET, Cause::ConnexionInterrompue, nullptr},
    {ECONNABORTED, Cause::ConnexionInterrompue, nullptr},
    {ENETRESET, Cause::ConnexionInterrompue, nullptr},
    {ENOTCONN, Cause::ConnexionInterrompue, nullptr},
    {EADDRNOTAVAIL, Cause::StationInjoignable, nullptr},
    {ETIMEDOUT, Cause::DelaiDepasse, nullptr},
    {EMFILE, Cause::TropDeFichiers, nullptr},
    {ENFILE, Cause::TropDeFichiers, nullptr},
    {EXDEV, Cause::AutreDisque, nullptr},
    {ECANCELED, Cause::Annulee, nullptr},
    {EINVAL, Cause::Systeme, "argument incorrect"},
    {EAGAIN, Cause::Systeme, "ressource momentanément indisponible"},
    {EINTR, Cause::Systeme, "appel interrompu"},
    {ENOMEM, Cause::Systeme, "mémoire insuffisante"},
    {EBADF, Cause::Systeme, "descripteur de fichier incorrect"},
    {EFAULT, Cause::Systeme, "adresse incorrecte"},
    {EEXIST, Cause::Systeme, "le fichier existe déjà"},
    {ENOTEMPTY, Cause::Systeme, "dossier non vide"},
    {ESPIPE, Cause::Systeme, "déplacement impossible dans ce fichier"},
    {EPIPE, Cause::Systeme, "tube rompu"},
    {EOPNOTSUPP, Cause::Systeme, "opération non prise en charge"},
    {ENOSYS, Cause::Systeme, "fonction non prise en charge"},
    {EOVERFLOW, Cause::Systeme, "valeur trop grande"},
    {ESTALE, Cause::Systeme, "fichier réseau périmé"},
    {EPROTO, Cause::Systeme, "erreur de protocole"},
    {ENOLCK, Cause::Systeme, "aucun verrou disponible"},
    {ENOBUFS, Cause::Systeme, "mémoire tampon insuffisante"},
    {ENOTSUP, Cause::Systeme, "opération non prise en charge"},
};

// Fills a template from the tables: the detail replaces "%1" where one is present, and is ignored
// otherwise.
QString remplir(const char* gabarit, const QString& detail)
{
    QString t = QString::fromUtf8(gabarit);
    // Checking for "%1" first keeps `arg` from acting on a template with no marker, and leaves
    // templates like `raison` for `Aucune` untouched.
    return t.contains(QLatin1String("%1")) ? t.arg(detail) : t;
}

} // namespace

// Gives the first matching row's cause, or `Cause::Systeme` with a French detail. Example: an
// errno missing from `codes`, say 9999, yields the detail "erreur système 9999", so `raison()` is
// that text and `description()` is "Erreur d'accès au chemin ou au fichier : erreur système 9999".
Erreur Erreur::systeme(int errnum)
{
    // A linear scan of about fifty rows, done once per failure rather than per byte, so no index
    // is kept.
    for (const Code& c : codes)
        if (c.errnum == errnum) {
            // A code with a cause of its own carries no detail: its words come entirely from
            // `textes`.
            if (c.cause != Cause::Systeme)
                return {c.cause, errnum, {}};
            // Both the number and the French words are kept, because the system's own message may
            // follow a non-French locale.
            return {Cause::Systeme, errnum,
                    QStringLiteral("erreur système %1 (%2)")
                        .arg(errnum)
                        .arg(QString::fromUtf8(c.mots))};
        }
    // Unknown codes still fail as `Systeme`, never as success: `errnum` is non-zero, and the cause
    // is never `Aucune`.
    return {Cause::Systeme, errnum, QStringLiteral("erreur système %1").arg(errnum)};
}

// Builds a failure the program detects itself, not one taken from a system call.
Erreur Erreur::de(Cause cause, const QString& detail)
{
    // errnum 0 means no system code; `Erreur`'s defaulted `==` still compares it, so this differs
    // from the same cause built by `systeme`.
    return {cause, 0, detail};
}

// `Aucune` gives 0, which is the only zero in the table.
int Erreur::numero() const
{
    // An indexed read, valid for every enum value thanks to the static_assert.
    return texte(cause).numero;
}

// The long text, for a message box.
QString Erreur::description() const
{
    // Fills the detail in. For `CaractereControle`, for instance, the detail names the character
    // inside "Nom de fichier incorrect (%1, montré « ■ »)".
    return remplir(texte(cause).description, detail);
}

// The short text, for a copy report.
QString Erreur::raison() const
{
    // Same template rule as `description`, but applied to the shorter `raison` column.
    return remplir(texte(cause).raison, detail);
}

// Unlike `description`, the "%1" is left in place for the caller to replace with the source path.
QString Erreur::phrasesource() const
{
    // Only the rows about the file to copy itself set this: `SourceIntrouvable`,
    // `NomSourceIllisible`, `NomSourceControle`, `Dossier`, `Tube`, `Prise` and `Peripherique`.
    const char* p = texte(cause).source;
    // A null pointer gives an empty string, which callers read as "this cause is not about the
    // file itself".
    return p ? QString::fromUtf8(p) : QString();
}

// `ConnexionInterrompue` and `DelaiDepasse` answer false: a station that answered or hung is not
// taken as switched off.
bool Erreur::eteinte() const
{
    // Wherever the shown table sets this flag, it also sets `injoignable`.
    return texte(cause).eteinte;
}

// The walk in copiedossier.cpp reads this through `Parcours::fatal`: it ends a folder's copy, so
// that later files do not each wait out a time-out of their own.
bool Erreur::injoignable() const
{
    // Read straight from the cause's table row.
    return texte(cause).injoignable;
}

// The inverse of `depuiscle`, built from the table column: a cause sent this way comes back as the
// same cause.
QByteArray Erreur::cle() const
{
    // Builds a QByteArray from the NUL-terminated word.
    return texte(cause).cle;
}

// Turns a pipe message back into a failure, keeping the errno and detail exactly as received.
Erreur Erreur::depuiscle(const QByteArray& cle, int errnum, const QString& detail)
{
    // Every table row is scanned, including "aucune", so a peer can report success with it.
    for (const Texte& t : textes)
        if (cle == t.cle)
            return {t.cause, errnum, detail};
    // A word missing from the table, e.g. from a copier that knows other causes, becomes the
    // copier's own failure rather than success; the detail received is replaced.
    return {Cause::CopieurIndisponible, errnum,
            QStringLiteral("réponse inconnue du copieur réseau")};
}
