#pragma once

// Direct iconv conversions between UTF-8 and code page 936, independent of
// the product's conversion path, to check it against.

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::test {

inline std::string Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - dst_left);
  return out;
}

// UTF-8 text (as written in the test sources) in code page 936, and back.
inline std::string Gbk(std::string_view utf8) { return Iconv("CP936", "UTF-8", utf8); }
inline std::string Utf8(std::string_view gbk) { return Iconv("UTF-8", "CP936", gbk); }

}  // namespace qm::test
