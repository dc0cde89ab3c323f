#include "ecriture.h"

#include "copy/fd.h"
#include "copy/invisibles.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

bool ecriretout(int fd, const QByteArray& octets)
{
    return ::ecriretout(fd, octets.constData(), octets.size());
}

QString visible(QString texte, bool sautsdeligne)
{
    // The sign the windows draw a control character with.
    for (QChar& c : texte)
        if (invisibles::controle(c) && !(sautsdeligne && c == QLatin1Char('\n')))
            c = QChar(0x25a0);
    return texte;
}

namespace {

// The locale's character set, as the terminal shows it; empty for UTF-8 and for the C
// locale's ASCII, which keeps UTF-8, as a script's log or a terminal without a locale
// (cron, SSH) expects it. Read from the environment itself: Qt switches the program's own
// LC_CTYPE to UTF-8.
const QByteArray& codage()
{
    static const QByteArray c = [] {
        const locale_t l = ::newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        if (!l)
            return QByteArray();
        QByteArray c = ::nl_langinfo_l(CODESET, l);
        ::freelocale(l);
        return c == "UTF-8" || c == "ANSI_X3.4-1968" ? QByteArray() : c;
    }();
    return c;
}

} // namespace

QString decoder(const QByteArray& octets)
{
    if (codage().isEmpty())
        return QString::fromUtf8(octets);
    const iconv_t c = ::iconv_open("UTF-8", codage().constData());
    if (c == iconv_t(-1))
        return QString::fromUtf8(octets);
    // Room for the longest: each byte of a one-byte set is at most three of UTF-8. What
    // passes through may be a password: wiped once read.
    QByteArray utf8(octets.size() * 4, '\0');
    char* entree = const_cast<char*>(octets.constData());
    size_t reste = size_t(octets.size());
    char* ecrit = utf8.data();
    size_t place = size_t(utf8.size());
    while (reste > 0 && ::iconv(c, &entree, &reste, &ecrit, &place) == size_t(-1)) {
        // A byte the set does not know: its replacement sign.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        if (place < 3)
            break;
        for (const char b : {'\xef', '\xbf', '\xbd'})
            *ecrit++ = b;
        place -= 3;
        ++entree;
        --reste;
    }
    ::iconv_close(c);
    const QString texte = QString::fromUtf8(utf8.constData(), ecrit - utf8.data());
    utf8.fill('\0');
    return texte;
}

QByteArray encoder(const QString& texte)
{
    const QByteArray utf8 = texte.toUtf8();
    if (codage().isEmpty() || utf8.size() == texte.size())
        return utf8;
    // What the set lacks gets the nearest it has, or "?".
    const iconv_t c = ::iconv_open((codage() + "//TRANSLIT").constData(), "UTF-8");
    if (c == iconv_t(-1))
        return utf8;
    QByteArray sortie;
    char* entree = const_cast<char*>(utf8.constData());
    size_t reste = size_t(utf8.size());
    char tampon[1024];
    while (reste > 0) {
        char* ecrit = tampon;
        size_t place = sizeof tampon;
        const size_t r = ::iconv(c, &entree, &reste, &ecrit, &place);
        sortie.append(tampon, ecrit - tampon);
        if (r == size_t(-1) && errno != E2BIG) {
            // A character the set has no stand-in for: one "?" in its place.
            sortie.append('?');
            do {
                ++entree;
                --reste;
            } while (reste > 0 && (static_cast<unsigned char>(*entree) & 0xc0) == 0x80);
        }
    }
    ::iconv_close(c);
    return sortie;
}
