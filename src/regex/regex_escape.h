// Backslash escape sequences, shared by patterns, bracket expressions and
// substitution templates.
#pragma once

namespace torv {

// P points just past a backslash, at a character that is not NUL. Returns the
// byte the sequence stands for and moves P past it: \n \t \f \b \r \a \v, one to
// three octal digits (reduced to 8 bits), \x with one or two hex digits (\x
// alone is the letter x), any other character itself.
unsigned char DecodeRegEscape(const char*& P);

}  // namespace torv
