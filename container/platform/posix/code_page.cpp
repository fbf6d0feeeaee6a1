#include "container/platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "container/errors.h"

namespace brevox::detail {
namespace {

constexpr char kUtf8[] = "UTF-8";

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Open()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(std::intptr_t{-1}); }

  // The whole input converted; nothing when a byte sequence has no
  // character, or a character no byte sequence, on the other side.
  std::optional<std::string> Convert(std::string_view in) {
    std::string out(in.size() * 2 + 16, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    std::size_t done = 0;
    for (bool flushing = false;;) {
      char* out_at = out.data() + done;
      std::size_t out_left = out.size() - done;
      const std::size_t result = flushing ? ::iconv(cd_, nullptr, nullptr, &out_at, &out_left)
                                          : ::iconv(cd_, &in_at, &in_left, &out_at, &out_left);
      done = out.size() - out_left;
      if (result == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
        continue;
      }
      // A count above 0 is of characters replaced by a near one: not exact.
      if (result != 0) return std::nullopt;
      if (flushing) break;
      flushing = true;
    }
    out.resize(done);
    return out;
  }

 private:
  iconv_t cd_;
};

// Converts with a fresh descriptor, so that threads never share one.
std::optional<std::string> Convert(const std::string& to, const std::string& from, std::string_view in) {
  Converter converter(to, from);
  if (!converter.Open())
    throw Error("Code page " + (to == kUtf8 ? from : to) + " is not available in iconv", BREVOX_E_BAD_CODE_PAGE);
  return converter.Convert(in);
}

}  // namespace

std::string DefaultCodePage() { return "WINDOWS-1252"; }

std::optional<std::string> CodePageUnavailable(const std::string& code_page) {
  const Converter to_text(kUtf8, code_page);
  const Converter from_text(code_page, kUtf8);
  if (code_page.empty() || !to_text.Open() || !from_text.Open()) {
    return "Unknown code page '" + code_page + "': iconv cannot convert it to UTF-8";
  }
  return std::nullopt;
}

std::optional<std::string> FromCodePage(const std::string& code_page, std::string_view bytes) {
  return Convert(kUtf8, code_page, bytes);
}

std::optional<std::string> ToCodePage(const std::string& code_page, std::string_view text) {
  return Convert(code_page, kUtf8, text);
}

}  // namespace brevox::detail
