// Whether a file is a whole shared object of the kind this program is, before it is handed to the
// dynamic loader. The loader maps a module's segments straight from the file and does not look at
// the file's size: a module cut short maps pages beyond its end, and the first touch of one of them
// ends the program with SIGBUS. Private to the Linux module loader.
#pragma once

#include <string>

namespace elfcheck {

// True when the file is a regular file holding an ELF shared object (ET_DYN) of this program's
// class, byte order and machine, whose program header table and every loadable segment's bytes lie
// within the file. Opening the file never waits (a FIFO is refused, not read).
bool IsWholeSharedObject(const std::string& path);

}  // namespace elfcheck
