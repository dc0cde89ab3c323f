#pragma once

// Window geometry is given in twips, 1/1440 inch.
namespace twips {

constexpr double parpouce = 1440.0;

constexpr double verspixels(double t, double dpi)
{
    return t * dpi / parpouce;
}

constexpr double depuispixels(double px, double dpi)
{
    return px * parpouce / dpi;
}

// Nearest whole pixel, halves away from zero.
int pixels(double t, double dpi);

} // namespace twips
