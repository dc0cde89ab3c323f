#pragma once

#include <QString>
#include <optional>

class QWidget;

// The modal message box: text, style and title in, the pressed button's number out.
int MessageBox(QWidget* parent, const QString& text, int style,
               const std::optional<QString>& title = std::nullopt);

// How a message shows on screen: each LF CR or CR LF pair is one line break.
QString lignesaffichees(const QString& text);
