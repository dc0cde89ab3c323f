#pragma once

#include "module1.h"

#include <QObject>

// The ten destination lines of the run: what the paths window edits and what the copy
// reads, without any window. They come from the parameter file when the paths window
// is shown, or once, for a copy made before it ever was.
class Parametres : public QObject {
    Q_OBJECT
public:
    explicit Parametres(Module1& module, QObject* parent = nullptr);

    const Lignes& lignes() const { return lignes_; }
    void mettre(int i, const QString& texte);

    // Reads record 1 into the lines; on failure they stay as they were.
    Erreur charger();
    // Writes the lines as record 1.
    Erreur enregistrer();
    // Whether another program changed record 1 since the lines were read or saved.
    bool modifieailleurs() { return module_.modifieailleurs(1); }
    // Read from the file at least once in this run.
    bool charges() const { return charges_; }
    // Typed lines that the last save could not keep.
    bool nonenregistres() const { return nonenregistres_; }

    // A line as the file keeps it and gives it back: in the stations' code page, at most
    // 50 characters, without the spaces around it.
    static QString telquenregistree(const QString& ligne);
    // The lines a copy uses: as they will be stored and read back.
    Lignes pourcopie() const;

    Module1& module() { return module_; }

signals:
    void modifiee(int ligne);

private:
    Module1& module_;
    Lignes lignes_;
    bool charges_ = false;
    bool nonenregistres_ = false;
};
