// Copies a file as the program does and prints the cause's key: the copy engine on its
// own, for tst_surete to run under the shim of support/fautes.cpp.
#include "copy/copiefichier.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: surete_copie SOURCE DESTINATION\n");
        return 2;
    }
    const Erreur e =
        copie::copierfichier(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    std::printf("%s\n", e.cle().constData());
    return e ? 1 : 0;
}
