// Writes a room's address book as the program does, for tst_surete to run under the shim
// of support/fautes.cpp.
#include "wake/carnet.h"

#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: surete_carnet ROOM_FOLDER FALLBACK_FILE STATION\n");
        return 2;
    }
    Carnet c(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    c.retenir(QString::fromLocal8Bit(argv[3]),
              {*allumage::mac(QStringLiteral("52:54:00:aa:bb:01")), QStringLiteral("salle0"),
               QDateTime::currentDateTimeUtc(), QStringLiteral("10.42.0.1")});
    std::printf("%s\n", qPrintable(c.chemin()));
    return 0;
}
