#pragma once
// A short text made on the stack: the number forms a drawing's records hold
// by the million (rectangles, points, colours, integers), written without a
// QString made for each.

#include <QString>
#include <QStringView>
#include <charconv>
#include <cstddef>
#include <cstdint>

// The longest decimal of a 64-bit integer: "-9223372036854775808".
constexpr std::size_t kLongestDecimal = 20;

template <std::size_t Capacity>
class ShortText {
 public:
  // What does not fit is left off: each form sizes its text for its
  // longest values.
  ShortText& append(char c) {
    if (m_size < Capacity) m_text[m_size++] = char16_t(static_cast<unsigned char>(c));
    return *this;
  }
  ShortText& append(const char* text) {
    while (*text) append(*text++);
    return *this;
  }
  // In decimal, with a minus sign when negative.
  ShortText& appendNumber(int64_t number) {
    char digits[kLongestDecimal];
    const auto [end, error] = std::to_chars(digits, digits + kLongestDecimal, number);
    if (error == std::errc())
      for (const char* digit = digits; digit != end; ++digit) append(*digit);
    return *this;
  }

  QStringView view() const { return QStringView(m_text, qsizetype(m_size)); }
  QString toString() const { return view().toString(); }

 private:
  char16_t m_text[Capacity];
  std::size_t m_size = 0;
};
