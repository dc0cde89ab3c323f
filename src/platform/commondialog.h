#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the Open dialog raises: the cancellation, by its number and its words.
struct ErreurDialogue {
    int numero = 0;
    QString description;
    explicit operator bool() const { return numero != 0; }
};

// The state and options of the Open dialog component, as the windows see them.
// Showing it is the business of `Dialogs::showOpen`.
class CommonDialog {
public:
    static constexpr int OFN_READONLY = 0x1;
    static constexpr int OFN_NOCHANGEDIR = 0x8;
    static constexpr int OFN_ALLOWMULTISELECT = 0x200;
    static constexpr int OFN_CREATEPROMPT = 0x2000;

    // Raised by ShowOpen when the user cancels and CancelError is set.
    static constexpr int cdlCancel = 32755;

    struct Filtre {
        QString nom;
        QStringList motifs;
    };

    QString FileName;
    QString FileTitle;
    QStringList FileNames; // every file of the last confirmed choice, in order
    QString Filter;        // "Textes|*.txt|Tous fichiers|*.*"
    int Flags = 0;
    bool CancelError = false;
    QString InitDir;

    // The filter's name/pattern pairs; "*.*" means every file, with or without a dot.
    QList<Filtre> filtres() const;
    // The same, as "Textes (*.txt)" name filters.
    QStringList filtresqt() const;
    // Records a confirmed choice: the first file names FileName and FileTitle.
    void confirmer(const QStringList& fichiers);
};
