// Copies a file as the program does, then dies by SIGKILL half way: what a power cut or
// a killed program leaves behind.
#include "copy/copiefichier.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: aide_copie SOURCE DESTINATION\n");
        return 2;
    }
    Conduite conduite;
    conduite.avance = [](qint64 fait, qint64) {
        if (fait > 0)
            ::kill(::getpid(), SIGKILL);
    };
    const Erreur e = copie::copierfichier(QString::fromLocal8Bit(argv[1]),
                                          QString::fromLocal8Bit(argv[2]), conduite);
    return e ? 1 : 0;
}
