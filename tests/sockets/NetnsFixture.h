// Network namespaces for the tests that need real interfaces and routes. Every namespace, veth
// pair and private /etc file the test makes lives in namespaces of its own, named after this
// process, and all of it is removed again when the test ends, also when it fails. Needs root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProbeProcess.h"

class NetnsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes a namespace and gives its name, empty on failure.
  std::string AddNamespace(const std::string& role);
  // Runs `ip -n NETNS ARGS...`; true on success.
  bool Ip(const std::string& netns, const std::vector<std::string>& args);
  // Runs the `ip` commands, one a line (such as "route add ..."), as one batch in the namespace.
  bool IpBatch(const std::string& netns, const std::vector<std::string>& commands);
  // A veth pair, `device` in `netns` and `peer` in `peerNetns`: nothing of it is ever in the
  // test process's own namespace.
  bool AddVeth(const std::string& netns, const std::string& device, const std::string& peerNetns,
               const std::string& peer);
  // Waits until the device has (or lacks) a carrier, as the interface list will show it.
  bool WaitForCarrier(const std::string& netns, const std::string& device, bool carrier);
  // A file that `ip netns exec` puts in place of /etc/FILE inside the namespace.
  bool WriteEtcFile(const std::string& netns, const std::string& file, const std::string& content);
  // A probe running inside the namespace; ended before the namespaces go.
  ProbeProcess& StartProbe(const std::string& netns);

 private:
  std::vector<std::unique_ptr<ProbeProcess>> probes_;
  std::vector<std::string> namespaces_;
  std::vector<std::string> etcFiles_;
  std::vector<std::string> etcDirs_;
};
