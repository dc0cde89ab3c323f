#pragma once

#include <QString>

// The run-time error numbers the program shows, as the old run-time gave them for the
// same failures, so that a keeper who knows them recognises them.
namespace numeros {
constexpr int interruption = 18;       // stopped by the user
constexpr int erreurinterne = 51;      // a part of the program could not run
constexpr int nomincorrect = 52;       // a name the destination refuses
constexpr int fichierintrouvable = 53; // the source is missing
constexpr int modeincorrect = 54;      // not a regular file
constexpr int fichierdejaouvert = 55;  // the paths file is already open
constexpr int entreesortie = 57;       // device input/output error
constexpr int fichierexistant = 58;    // the destination is the source itself
constexpr int disqueplein = 61;        // no room left
constexpr int enregistrement = 63;     // bad record number
constexpr int tropdefichiers = 67;     // too many files open
constexpr int indisponible = 68;       // device or station unavailable
constexpr int permission = 70;         // permission denied
constexpr int renommage = 74;          // rename across drives
constexpr int acces = 75;              // path or file access error
constexpr int chemin = 76;             // path not found
constexpr int motdepasse = 1326;       // logon failure: the system's own number
} // namespace numeros

// Why something could not be done. Logic tests causes; the words a user reads come from
// one table (cause.cpp), so that a reason is written once.
enum class Cause {
    Aucune,
    Annulee,
    // The file to copy.
    SourceIntrouvable,
    NomSourceIllisible,
    NomSourceControle,
    SourceChangee,
    ModifieRamassage, // a station's file changed while it was brought back
    Identique,
    DansLaSource, // a folder's destination inside the folder itself
    // Something other than a regular file: the source, or the paths file.
    Dossier,
    Tube,
    Prise,
    Peripherique,
    // Where the copy goes.
    DossierIntrouvable,
    PasUnDossier,
    EstUnDossier,
    EstUnFichier,   // a file where a folder's copy makes a folder
    MemeNomStation, // a name that differs from another only by case, on a station that folds it
    Remplacee,      // another copy of the same name took the place at the same moment
    AccesRefuse,
    LectureSeule,
    EnUtilisation,
    DisquePlein,
    QuotaDepasse,
    TropGrand,
    NomTropLong,
    TropDeLiens,
    EntreeSortie,
    PeripheriqueIndisponible,
    TropDeFichiers,
    AutreDisque,
    // Stations and shares.
    StationEteinte,
    StationInjoignable,
    ReseauInjoignable,
    ConnexionRefusee,
    ConnexionInterrompue,
    AncienProtocole, // the station speaks only SMB1, which this client does not
    NomInconnu,
    DelaiDepasse,
    PartageIntrouvable,
    NomRefuse,
    MotDePasseRefuse,
    IdentificationNecessaire,
    CopieurIndisponible,
    FichierIncomplet, // the station kept less of the file than was sent
    InterfaceAbsente, // the interface a station is woken through, on this computer
    // Lines that name no place this system can write to.
    LecteurWindows,
    CheminWindows,
    CheminReseauIncomplet,
    CheminIncomplet,
    CaractereControle,
    // The paths file.
    FichierDejaOuvert,
    NumeroEnregistrement,
    // A link named like the paths file: another user's, or pointing to nothing.
    LienEtranger,
    LienPendant,
    // A link inside a folder being copied: never followed.
    LienNonSuivi,
    // Any other code of the system.
    Systeme,
};

// A failure: its cause, the system's code where there is one, and what its words name
// (a drive letter, a character, a program...). Nothing is a success.
struct [[nodiscard]] Erreur {
    Cause cause = Cause::Aucune;
    int errnum = 0;
    QString detail;

    bool echec() const { return cause != Cause::Aucune; }
    explicit operator bool() const { return echec(); }

    // The run-time error number, its description, and the short reason of a copy report.
    int numero() const;
    QString description() const;
    QString raison() const;

    // The cause of a system code (errno).
    static Erreur systeme(int errnum);
    static Erreur de(Cause cause, const QString& detail = {});

    // What a message says of a file to copy refused for this cause, "%1" standing for
    // its path; empty for a cause that is not about the file itself.
    QString phrasesource() const;

    // The station gave no answer at all: it may be switched off.
    bool eteinte() const;

    // Whether the station itself could not be reached: its other lines need not wait
    // for it again.
    bool injoignable() const;

    // A stable word for the cause, for the network copier's messages, and back.
    QByteArray cle() const;
    static Erreur depuiscle(const QByteArray& cle, int errnum, const QString& detail);

    bool operator==(const Erreur&) const = default;
};
