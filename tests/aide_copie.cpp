// Copies a file as the program does, then dies by SIGKILL half way: what a power cut or
// a killed program leaves behind.
#include "platform/copiefichier.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: aide_copie SOURCE DESTINATION\n");
        return 2;
    }
    const Erreur e = copie::copierfichier(QString::fromLocal8Bit(argv[1]),
                                          QString::fromLocal8Bit(argv[2]), [](qint64 fait, qint64) {
                                              if (fait > 0)
                                                  ::kill(::getpid(), SIGKILL);
                                              return true;
                                          });
    return e ? 1 : 0;
}
