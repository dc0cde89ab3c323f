/*
 * Dialog for a share's credentials; its three fields are public so that demander, or any caller
 * holding the dialog, reads what was typed after exec.
 */
#pragma once

#include "network/identites.h"

#include <QDialog>

class QLineEdit;

// Asks for the account that a network share wants.
class FenetreIdentification : public QDialog {
    Q_OBJECT
public:
    FenetreIdentification(QWidget* parent, const QString& station, const QString& partage,
                          bool refus);

    QLineEdit* domaine = nullptr;
    QLineEdit* utilisateur = nullptr;
    QLineEdit* motdepasse = nullptr;

    static std::optional<Identite> demander(QWidget* parent, const QString& station,
                                            const QString& partage, bool refus);
};
