#pragma once
// What the system's font configuration says of a family: the generic family
// ("serif", "sans-serif", "monospace", "cursive", "fantasy") its substitution
// rules assign to it. Many faces carry no classification of their own (no
// family class, no PANOSE), and the configuration is then the only witness.

#include <QString>
#include <array>

// The generic family names of CSS, as style sheets and files write them.
inline constexpr std::array<const char*, 5> kCssGenericFamilies = {"serif", "sans-serif", "monospace", "cursive",
                                                                   "fantasy"};

// The generic family the font configuration assigns to the family, or empty
// when it assigns none. The catch-all "sans-serif" that the configuration
// adds to any family it knows nothing of gives way to any other generic a
// later rule assigns; it is answered only when no other generic is.
QString ConfiguredGenericFamily(const QString& family);
