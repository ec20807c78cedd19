/*
 * Returns the system's text unchanged, as Linux texts are UTF-8 already.
 */
#include "SystemText.h"

namespace qv {

std::string SystemTextToUtf8(const std::string& text) {
  return text;
}

}  // namespace qv
