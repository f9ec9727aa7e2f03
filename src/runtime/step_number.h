#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

// Reads the decimal number at the start of a text and rounds it to a 16-bit integer.
//
// The number is an optional sign, digits, and optionally "." and more digits. Blanks, tabs
// and line feeds are skipped wherever they stand before or inside it ("1 2" reads as 12);
// reading stops at the first other character ("24 apples" reads as 24), and a text without
// a digit reads as 0. Exponents and hexadecimal or octal prefixes are not part of the
// format: "1e3" reads as 1 and "&H10" as 0. The value is rounded to the nearest integer,
// halves to the even one (12.5 gives 12, 13.5 gives 14); a result outside -32768..32767 is
// an overflow.
int16_t ReadRoundedNumber(std::string_view text);

// Removes leading and trailing space characters; tabs stay.
std::string_view TrimSpaces(std::string_view text);

}  // namespace runtime
