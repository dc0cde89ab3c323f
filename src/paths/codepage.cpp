/*
 * Converts text between QString and the one-byte Windows-1252 code page through one 256-entry
 * table, built once from iconv on first use. Decoding indexes the table by byte, while encoding
 * searches it for the code point. Encoding turns a character the page cannot hold into '?', and
 * horscodepage finds the first such character in a text.
 */
#include "codepage.h"

#include <QList>
#include <array>
#include <iconv.h>

namespace codepage {
namespace {

// The five bytes that Windows-1252 leaves unassigned: Windows maps them to the C1
// controls of the same value, so a file written there reads back the same here.
bool nonassigne(unsigned octet)
{
    return octet == 0x81 || octet == 0x8D || octet == 0x8F || octet == 0x90 || octet == 0x9D;
}

// One table each way, built once with glibc's own converter.
struct Tables {
    std::array<char32_t, 256> versunicode{};
    Tables()
    {
        iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
        for (unsigned b = 0; b < 256; ++b) {
            // If iconv cannot be opened, every byte keeps its own value as its code point, just as
            // the five unassigned bytes always do.
            char32_t u = b; // fallback for unassigned bytes
            if (cd != reinterpret_cast<iconv_t>(-1) && !nonassigne(b)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* pin = &in;
                char* pout = reinterpret_cast<char*>(out);
                size_t nin = 1, nout = 4;
                // The result is taken only when the one byte gave exactly one four-byte code point
                // (nout back to 0), assembled little-endian, low byte first.
                if (iconv(cd, &pin, &nin, &pout, &nout) != static_cast<size_t>(-1) && nout == 0)
                    u = out[0] | (out[1] << 8) | (out[2] << 16) |
                        (static_cast<char32_t>(out[3]) << 24);
            }
            versunicode[b] = u;
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

const Tables& tables()
{
    // A function-local static, so the table is built on first use only, and C++ makes that first
    // build thread-safe.
    static const Tables t;
    return t;
}

std::optional<char> octet(char32_t u)
{
    // ASCII maps to itself; above it, a linear search over the 128 upper entries returns the first
    // byte whose value matches.
    if (u < 0x80)
        return static_cast<char>(u);
    const auto& t = tables().versunicode;
    for (unsigned b = 0x80; b < 256; ++b)
        if (t[b] == u)
            return static_cast<char>(b);
    return std::nullopt;
}

char versoctet(char32_t u)
{
    return octet(u).value_or('?');
}

} // namespace

QByteArray versansi(const QString& texte, qsizetype max)
{
    // Composing first turns e followed by a combining acute accent into the single U+00E9, which
    // is byte 0xE9, instead of 'e' then '?'.
    const QString compose = texte.normalized(QString::NormalizationForm_C);
    QByteArray octets;
    for (const uint u : compose.toUcs4()) {
        // Each character gives exactly one byte, so counting bytes counts characters; a negative
        // max means no limit.
        if (max >= 0 && octets.size() >= max)
            break;
        octets.append(versoctet(u));
    }
    return octets;
}

std::optional<char32_t> horscodepage(const QString& texte)
{
    for (const uint u : texte.normalized(QString::NormalizationForm_C).toUcs4())
        if (!octet(u))
            return u;
    return std::nullopt;
}

QString depuisansi(const QByteArray& octets)
{
    const auto& t = tables().versunicode;
    QString texte;
    texte.reserve(octets.size());
    for (char c : octets) {
        const char32_t u = t[static_cast<unsigned char>(c)];
        // Every table value is in the Basic Multilingual Plane, so one UTF-16 unit holds it.
        texte.append(QChar(static_cast<char16_t>(u)));
    }
    return texte;
}

} // namespace codepage
