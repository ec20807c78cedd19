/*
 * Measures with vsnprintf on a copied va_list, since a read one is spent, then writes into a
 * string sized to fit; zero or an error gives an empty string.
 */
#include "Format.h"

#include <cstdarg>
#include <cstdio>

std::string qv::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed));
    std::vsnprintf(out.data(), out.size() + 1, format, args);
  }
  va_end(args);
  return out;
}
