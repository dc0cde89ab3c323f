#include "invisibles.h"

namespace invisibles {
namespace {

constexpr char16_t espaceinsecable = 0x00a0, cesure = 0x00ad;
// The Unicode control pictures stand for C0 and DEL. The C1 codes have none: they take
// private code points, which fonts draw as a box, one for one.
constexpr char16_t images = 0x2400, imagedel = 0x2421, imagesc1 = 0xe080;
constexpr char16_t imageespace = 0x237d, imagecesure = 0x2043;

} // namespace

bool invisible(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == espaceinsecable || u == cesure;
}

QString apparent(const QString& texte)
{
    QString t = texte;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(images + u));
        else if (u == 0x7f)
            c = QChar(imagedel);
        else if (u >= 0x80 && u < 0xa0)
            c = QChar(char16_t(imagesc1 + (u - 0x80)));
        else if (u == espaceinsecable)
            c = QChar(imageespace);
        else if (u == cesure)
            c = QChar(imagecesure);
    }
    return t;
}

QString reel(const QString& texte)
{
    QString t = texte;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u >= images && u < images + 0x20)
            c = QChar(char16_t(u - images));
        else if (u == imagedel)
            c = QChar(char16_t(0x7f));
        else if (u >= imagesc1 && u < imagesc1 + 0x20)
            c = QChar(char16_t(0x80 + (u - imagesc1)));
        else if (u == imageespace)
            c = QChar(espaceinsecable);
        else if (u == imagecesure)
            c = QChar(cesure);
    }
    return t;
}

} // namespace invisibles
