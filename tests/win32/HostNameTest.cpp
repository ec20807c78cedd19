// The host name on a Czech Windows: gethostname gives it in the ANSI code page (cp1250), the
// program shows it as UTF-8, and a lookup of the name still gets the system's own bytes. Run with
// the Czech code page (the test's environment says so to Wine).
#include <gtest/gtest.h>

#include <memory>

#include "FakeModule.h"
#include "IdIPWatch.h"
#include "Scratch.h"
// Last: it names FreeLibrary FreeModule, which is the module loader's own.
#include <windows.h>

namespace {

struct HostNameCase {
  const char* name;
  std::string system;  // the bytes gethostname gives
  std::string shown;   // UTF-8
};

void PrintTo(const HostNameCase& c, std::ostream* os) {
  *os << c.name;
}

class CzechHostName : public ::testing::TestWithParam<HostNameCase> {
 protected:
  TempDir dir;
  InDirectory in{dir.Path()};
  FakeModule fake{"two"};
};

TEST_P(CzechHostName, IsShownAsUtf8AndLookedUpAsTheSystemGaveIt) {
  ASSERT_EQ(GetACP(), 1250u) << "the test runs with the Czech code page";
  fake.SetHostName(GetParam().system);
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  EXPECT_EQ(watch->HostName(), GetParam().shown);
  EXPECT_EQ(watch->CurrentAddress(), "192.0.2.1");
  EXPECT_EQ(fake.LastQueriedName(), GetParam().system);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, CzechHostName,
    ::testing::Values(HostNameCase{"Letters", "po\xE8\xEDta\xE8", "po\xC4\x8D\xC3\xADta\xC4\x8D"},  // počítač
                      HostNameCase{"Ascii", "office-pc", "office-pc"},
                      // Š, ě, ř, ů, ž: each two bytes in UTF-8
                      HostNameCase{"MoreLetters", "\x8A\xEC\xF8\xF9\x9E",
                                   "\xC5\xA0\xC4\x9B\xC5\x99\xC5\xAF\xC5\xBE"},
                      HostNameCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<HostNameCase>& param) { return std::string(param.param.name); });

}  // namespace
