// Readable, stable names for the cases of a parameterised test: the case's number and its label,
// with everything but letters and digits turned into '_'.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

inline std::string CaseName(std::size_t index, const std::string& label) {
  std::string name = std::to_string(index) + "_";
  for (const char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}
