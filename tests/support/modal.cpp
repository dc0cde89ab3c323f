/*
 * Acts on modal windows from inside the event loop they run, by polling on timers, and presses
 * their buttons by text.
 */
#include "modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

void surmodal(std::function<void(QWidget*)> action, int delai)
{
    auto minuteur = std::make_shared<QElapsedTimer>();
    minuteur->start();
    auto essai = std::make_shared<std::function<void()>>();
    *essai = [action, delai, minuteur, essai]() {
        QWidget* m = QApplication::activeModalWidget();
        if (m && m->isVisible()) {
            action(m);
            // Emptying the shared function drops the copy that points to itself, so the closure
            // can be freed.
            essai->operator=(nullptr);
            return;
        }
        if (minuteur->elapsed() > delai) {
            essai->operator=(nullptr);
            return;
        }
        // Tried again every 10 ms until a visible modal window shows or `delai` ms pass.
        QTimer::singleShot(10, *essai);
    };
    QTimer::singleShot(0, *essai);
}

bool presser(QWidget* modal, const QString& texte)
{
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == texte) {
            b->click();
            return true;
        }
    }
    return false;
}
