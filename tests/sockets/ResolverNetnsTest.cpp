// Names other than the machine's own, resolved inside a namespace whose /etc/hosts is the test's
// own and whose resolver asks nobody: no query leaves the namespace's loopback.
#include <string>
#include <vector>

#include "NetnsFixture.h"
#include "WsockModule.h"

namespace {

using Addresses = std::vector<std::string>;

class ResolverNetnsTest : public NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    ns = AddNamespace("hosts");
    ASSERT_FALSE(ns.empty());
    ASSERT_TRUE(WriteEtcFile(ns, "hosts",
                             "127.0.0.1 localhost\n"
                             "198.51.100.7 qvs-single.example qvs-single qvs-alias\n"
                             "203.0.113.5 qvs-multi\n"
                             "203.0.113.6 qvs-multi\n"
                             "2001:db8::5 qvs-six\n"
                             // The machine's own name is answered from its interfaces, never from here.
                             "203.0.113.99 " +
                                 NodeName() + "\n"));
    ASSERT_TRUE(WriteEtcFile(ns, "resolv.conf", "nameserver 127.0.0.1\n"));
    // Host names come from the file alone, so a name that is not in it is simply not found.
    ASSERT_TRUE(WriteEtcFile(ns, "nsswitch.conf", "hosts: files\n"));
  }

  std::string ns;
};

struct NameCase {
  const char* name;
  int error;  // 0 for success
  const char* officialName;
  Addresses addresses;
};

TEST_F(ResolverNetnsTest, NamesResolveThroughTheHostsFile) {
  const std::vector<NameCase> cases = {
      {"qvs-single.example", 0, "qvs-single.example", {"198.51.100.7"}},
      {"qvs-alias", 0, "qvs-single.example", {"198.51.100.7"}},
      // Each address once, though the resolver gives it once per socket type; in file order.
      {"qvs-multi", 0, "qvs-multi", {"203.0.113.5", "203.0.113.6"}},
      {"203.0.113.42", 0, "203.0.113.42", {"203.0.113.42"}},
      {"qvs-missing.invalid", QV_WSAHOST_NOT_FOUND, "", {}},
      {"qvs-six", QV_WSANO_DATA, "", {}},
  };
  ProbeProcess& probe = StartProbe(ns);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeReply reply = probe.Ask(std::string("lookup ") + c.name);
    ASSERT_FALSE(reply.raw.empty()) << "no answer from the probe";
    if (c.error != 0) {
      EXPECT_FALSE(reply.ok) << reply.raw;
      EXPECT_EQ(reply.error, c.error) << reply.raw;
      continue;
    }
    ASSERT_TRUE(reply.ok) << reply.raw;
    EXPECT_EQ(reply.name, c.officialName);
    EXPECT_EQ(reply.type, 2);
    EXPECT_EQ(reply.length, 4);
    EXPECT_EQ(reply.aliases, 0);
    EXPECT_EQ(reply.addresses, c.addresses);
  }
}

TEST_F(ResolverNetnsTest, OwnNameIsNotTakenFromTheHostsFile) {
  ProbeProcess& probe = StartProbe(ns);
  const ProbeReply reply = probe.Ask("own");
  ASSERT_TRUE(reply.ok) << reply.raw;
  EXPECT_EQ(reply.name, NodeName());
  EXPECT_EQ(reply.addresses, Addresses{"127.0.0.1"});
}

}  // namespace
