#pragma once

#include "copy/verification.h"

#include <QWidget>

// The small mark beside a line of the paths window: green when its folder would take the
// file, orange for a warning, red when it would not, grey while it is being checked. Its
// words are its tooltip.
class Marque : public QWidget {
    Q_OBJECT
public:
    explicit Marque(QWidget* parent);

    void montrer(const Verdict& v);
    const Verdict& verdict() const { return verdict_; }
    QColor couleur() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Verdict verdict_;
};
