#pragma once

#include "app/demarrage.h"

#include <QApplication>
#include <QTest>

// A test program whose windows run as the program's own do: French Qt texts, Fusion
// style, the fonts' substitutes.
#define VITRANE_GUI_TEST_MAIN(Classe)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        preparer(app);                                                                             \
        Classe t;                                                                                  \
        return QTest::qExec(&t, argc, argv);                                                       \
    }
