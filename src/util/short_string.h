// tShortString: the tool's 255-byte string. Every assignment and append cuts at
// 255 bytes, so names, tags, paths and log texts can never grow past the limit.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace torv {

// Wraps a std::string so that its length stays within the limit whatever is put in. Constructors,
// assignment, append and resize clip their input and the operators outside the class build on
// them, so excess text is dropped from the right without any report. Implicit conversions let it
// be mixed with literals, std::string and std::string_view.
inline constexpr std::size_t kShortStringMax = 255;

// Invariant: S.size() <= kShortStringMax. The non-const operator[] and iterators can change
// characters but not the length, and appending relies on this when it computes the room left.
class tShortString {
 public:
  tShortString() = default;
  tShortString(std::string_view V) : S(V.substr(0, kShortStringMax)) {}
  tShortString(const char* V) : tShortString(std::string_view(V)) {}
  tShortString(const std::string& V) : tShortString(std::string_view(V)) {}
  tShortString(std::size_t Count, char C) : S(Count < kShortStringMax ? Count : kShortStringMax, C) {}

  tShortString& operator=(std::string_view V) {
    S.assign(V.substr(0, kShortStringMax));
    return *this;
  }
  // Without this overload a literal would convert equally well to std::string_view and to
  // tShortString, and the assignment would be ambiguous. V must not be null.
  tShortString& operator=(const char* V) { return *this = std::string_view(V); }
  tShortString& operator=(const std::string& V) { return *this = std::string_view(V); }

  tShortString& operator+=(std::string_view V) {
    // With 250 bytes held, appending 10 keeps the first 5. The subtraction cannot wrap because of
    // the class invariant.
    S.append(V.substr(0, kShortStringMax - S.size()));
    return *this;
  }
  tShortString& operator+=(const char* V) { return *this += std::string_view(V); }
  tShortString& operator+=(const std::string& V) { return *this += std::string_view(V); }
  tShortString& operator+=(const tShortString& V) { return *this += V.view(); }
  tShortString& operator+=(char C) {
    if (S.size() < kShortStringMax) S.push_back(C);
    return *this;
  }

  // The view points into S, so it goes stale when this string is changed or destroyed.
  operator std::string_view() const { return S; }
  std::string_view view() const { return S; }
  const std::string& str() const { return S; }
  const char* c_str() const { return S.c_str(); }
  const char* data() const { return S.data(); }
  std::size_t size() const { return S.size(); }
  std::size_t length() const { return S.size(); }
  bool empty() const { return S.empty(); }
  char& operator[](std::size_t I) { return S[I]; }
  char operator[](std::size_t I) const { return S[I]; }
  // Needs a non-empty string, as does pop_back.
  char back() const { return S.back(); }
  void clear() { S.clear(); }
  void resize(std::size_t N, char C = '\0') { S.resize(N < kShortStringMax ? N : kShortStringMax, C); }
  void pop_back() { S.pop_back(); }
  std::string::iterator begin() { return S.begin(); }
  std::string::iterator end() { return S.end(); }
  std::string::const_iterator begin() const { return S.begin(); }
  std::string::const_iterator end() const { return S.end(); }

  friend bool operator==(const tShortString& A, const tShortString& B) { return A.S == B.S; }
  friend bool operator==(const tShortString& A, std::string_view B) { return A.view() == B; }
  friend bool operator==(const tShortString& A, const char* B) { return A.view() == std::string_view(B); }
  friend bool operator==(const tShortString& A, const std::string& B) { return A.view() == std::string_view(B); }
  // Compares bytes as unsigned values, so case matters, and a prefix sorts before the longer
  // string.
  friend std::strong_ordering operator<=>(const tShortString& A, const tShortString& B) {
    return A.view() <=> B.view();
  }

 private:
  std::string S;
};

inline tShortString operator+(tShortString A, std::string_view B) { return A += B; }
inline tShortString operator+(tShortString A, const char* B) { return A += std::string_view(B); }
inline tShortString operator+(tShortString A, const std::string& B) { return A += std::string_view(B); }
inline tShortString operator+(tShortString A, const tShortString& B) { return A += B.view(); }
inline tShortString operator+(tShortString A, char B) { return A += B; }
// The left operand is clipped first and takes its room first: 250 bytes of A leave 5 for B.
inline tShortString operator+(std::string_view A, const tShortString& B) { return tShortString(A) += B; }
inline tShortString operator+(const char* A, const tShortString& B) { return tShortString(A) += B; }
inline tShortString operator+(const std::string& A, const tShortString& B) { return tShortString(A) += B; }

}  // namespace torv
