#pragma once

class QApplication;

// What every run of the program's windows needs: French texts from Qt itself, the
// Fusion style, the program's name and icon, and faces for the fonts the windows name.
void preparer(QApplication& app);
