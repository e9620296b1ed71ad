#include "win32/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

UINT resolve(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_OEMCP) return GetACP();
  return codePage;
}

std::string iconv_name(UINT codePage) {
  switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case CP_GBK: return "CP936";
    default: return "CP" + std::to_string(codePage);
  }
}

// One converter per thread and direction; iconv_open is expensive and the
// item conversion runs for every field of every item.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& [key, cd] : converters_) iconv_close(cd);
  }
  iconv_t get(const std::string& to, const std::string& from) {
    std::string key = to + '\n' + from;
    auto it = converters_.find(key);
    if (it != converters_.end()) {
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
      return it->second;
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    converters_.emplace(std::move(key), cd);
    return cd;
  }

 private:
  std::unordered_map<std::string, iconv_t> converters_;
};

iconv_t converter(const std::string& to, const std::string& from) {
  thread_local ConverterCache cache;
  return cache.get(to, from);
}

// Converts in one go into a growing string. `on_invalid` decides what to do
// with an input sequence iconv rejects: it appends a replacement to the
// output and returns how many input bytes to skip, or 0 to fail.
template <typename OnInvalid>
bool convert(iconv_t cd, const char* in, size_t in_len, std::string& out, OnInvalid on_invalid) {
  out.clear();
  out.resize(in_len * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t src_left = in_len;
  size_t used = 0;
  while (src_left > 0) {
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (a character the target cannot hold, or a bad input sequence)
    // or EINVAL (a sequence cut off at the end of the input).
    out.resize(used);
    size_t skip = on_invalid(src, src_left, out);
    if (skip == 0) return false;
    if (skip > src_left) skip = src_left;
    src += skip;
    src_left -= skip;
    used = out.size();
    out.resize(used + src_left * 4 + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* dst = out.data() + used;
  size_t dst_left = out.size() - used;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  used = out.size() - dst_left;
  out.resize(used);
  return true;
}

size_t input_length_bytes(LPCSTR s, int len) { return len < 0 ? std::strlen(s) + 1 : static_cast<size_t>(len); }

size_t input_length_units(LPCWSTR s, int len) {
  if (len >= 0) return static_cast<size_t>(len);
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n + 1;
}

}  // namespace

UINT GetACP() {
  static const UINT acp = [] {
    const char* env = std::getenv("QM_ACP");
    if (env && *env) {
      char* end = nullptr;
      unsigned long v = std::strtoul(env, &end, 10);
      if (end && *end == 0 && v > 1 && v < 65536) return static_cast<UINT>(v);
    }
    return CP_GBK;
  }();
  return acp;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar) {
  if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !wideChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  iconv_t cd = converter(kUtf16, iconv_name(resolve(codePage)));
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::string out;
  bool ok = convert(cd, multiByte, input_length_bytes(multiByte, cbMultiByte), out,
                    [strict](const char*, size_t, std::string& o) -> size_t {
                      if (strict) return 0;
                      const char16_t replacement = u'\uFFFD';
                      o.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
                      return 1;
                    });
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  size_t units = out.size() / sizeof(char16_t);
  if (cchWideChar == 0) return static_cast<int>(units);
  if (units > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wideChar, out.data(), out.size());
  return static_cast<int>(units);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  (void)flags;
  if (!wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !multiByte)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT cp = resolve(codePage);
  iconv_t cd = converter(iconv_name(cp), kUtf16);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string replacement = cp == CP_UTF8 ? std::string("\xEF\xBF\xBD")
                                  : (lpDefaultChar && *lpDefaultChar) ? std::string(1, *lpDefaultChar)
                                                                      : std::string("?");
  bool used_default = false;
  std::string out;
  const size_t units = input_length_units(wideChar, cchWideChar);
  convert(cd, reinterpret_cast<const char*>(wideChar), units * sizeof(char16_t), out,
          [&](const char* at, size_t left, std::string& o) -> size_t {
            used_default = true;
            o += replacement;
            if (left < sizeof(char16_t)) return left;
            char16_t unit;
            std::memcpy(&unit, at, sizeof unit);
            // A valid surrogate pair is one character: skip both halves.
            if (unit >= 0xD800 && unit <= 0xDBFF && left >= 2 * sizeof(char16_t)) {
              char16_t low;
              std::memcpy(&low, at + sizeof unit, sizeof low);
              if (low >= 0xDC00 && low <= 0xDFFF) return 2 * sizeof(char16_t);
            }
            return sizeof(char16_t);
          });
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return static_cast<int>(out.size());
}
