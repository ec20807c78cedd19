// printf-style formatting into a std::string, for the program's resource formats.
#pragma once

#include <string>

namespace qv {

std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace qv
