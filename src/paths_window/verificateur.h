#pragma once

#include "copy/plan.h"
#include "copy/verification.h"

#include <QObject>
#include <array>
#include <list>
#include <memory>

class CopieTous;
class Transport;

// Checks lines of the paths window off the window's thread and tells what each would do
// with a file. Lines are checked together, grouped by station as a copy is, so that a
// switched-off station costs one delay. A verdict that comes after its line changed is
// dropped.
class Verificateur : public QObject {
    Q_OBJECT
public:
    explicit Verificateur(Transport& transport, QObject* parent = nullptr);
    ~Verificateur() override;

    // Checks these lines as they stand; `source` is the chosen file, if any.
    void verifier(const QList<int>& lignes, const Lignes& textes, const QString& source);
    // The line changed: what is being checked for it no longer counts.
    void oublier(int ligne);
    // Stops every check under way; their verdicts are dropped.
    void annuler();
    // Checks still running.
    int encours() const { return static_cast<int>(lots_.size()); }

signals:
    void verdict(int ligne, const Verdict& v);

private:
    struct Lot {
        std::unique_ptr<CopieTous> copie;
        QList<quint64> generations; // one per task, as the lines were when it started
    };

    Transport& transport_;
    std::array<quint64, 10> generations_{};
    std::list<Lot> lots_;
};
