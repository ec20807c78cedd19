// Quorvel: shows the machine's IPv4 address and host name, and alerts when the address changes.
#include "Program.h"

int main() {
  return RunProgram();
}
