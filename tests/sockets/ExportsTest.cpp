// The module exports its entry points and nothing else: no helper of its own and nothing of the
// C++ library it is built with can be bound by a program that loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// Collects the names that stand alone on a line as "name;" after a "global:" marker and before a
// "local:" one. A wildcard line such as "*;" does not match the pattern, so it is never collected.
std::set<std::string> ListedExports() {
  std::ifstream script(QV_EXPORTS_FILE);
  std::set<std::string> names;
  std::string line;
  bool global = false;
  const std::regex entry(R"(^\s*([A-Za-z_][A-Za-z0-9_]*);\s*$)");
  while (std::getline(script, line)) {
    if (line.find("global:") != std::string::npos) global = true;
    if (line.find("local:") != std::string::npos) global = false;
    std::smatch m;
    if (global && std::regex_match(line, m, entry)) names.insert(m[1]);
  }
  return names;
}

// Runs nm -D on the module and keeps the last space-separated field of each output line as a
// symbol name. `ran` ends false if nm could not be started or exited with a non-zero status.
std::set<std::string> DefinedDynamicSymbols(bool& ran) {
  std::set<std::string> names;
  FILE* nm = popen("nm -D --defined-only '" QV_MODULE_FILE "'", "r");
  ran = nm != nullptr;
  if (!nm) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::string text(line);
    const auto space = text.find_last_of(' ');
    if (space == std::string::npos) continue;
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  // pclose gives nm's exit status, so a module nm cannot read fails the test instead of yielding
  // an empty set that is then compared.
  ran = pclose(nm) == 0;
  return names;
}

TEST(ExportsTest, ModuleExportsExactlyItsEntryPoints) {
  const auto listed = ListedExports();
  ASSERT_GE(listed.size(), 8u);
  for (const char* needed : {"WSAStartup", "WSACleanup", "WSACancelBlockingCall", "WSAGetLastError",
                             "WSASetLastError", "WSAIsBlocking", "gethostname", "gethostbyname"})
    EXPECT_EQ(listed.count(needed), 1u) << needed;
  bool ran = false;
  const auto defined = DefinedDynamicSymbols(ran);
  ASSERT_TRUE(ran) << "nm could not read " << QV_MODULE_FILE;
  // Set equality checks both directions at once: every listed entry point is defined, and nothing
  // beyond the list is exported.
  EXPECT_EQ(defined, listed);
}

}  // namespace
