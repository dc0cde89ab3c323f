#pragma once

#include "commondialog.h"

#include <QFileDialog>

class QCheckBox;

// Qt's own Open dialog, with the options of the component: type filter, several files,
// the offer to create a name that does not exist, the read-only box.
class OpenDialog : public QFileDialog {
    Q_OBJECT
public:
    OpenDialog(QWidget* parent, const CommonDialog& dlg);

    void accept() override;
    QCheckBox* lectureseule() const { return lectureseule_; }

private:
    int flags_;
    QCheckBox* lectureseule_ = nullptr;
};

// Shows the dialog for `dlg` and records a confirmed choice there.
ErreurDialogue ShowOpen(QWidget* parent, CommonDialog& dlg);

// The description of the cancellation error.
QString descriptionannulation(const CommonDialog& dlg);
