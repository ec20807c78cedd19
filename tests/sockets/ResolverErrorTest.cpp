// The resolver's failures as the module reports them.
#include <netdb.h>

#include <gtest/gtest.h>

#include "Resolver.h"
#include "WinsockAbi.h"

namespace {

// Each getaddrinfo error is checked against the module's code, and gai_strerror names the failing
// case in the message. Several errors share QV_WSANO_RECOVERY or QV_WSANO_DATA.
TEST(ResolverErrorTest, MapsEachFailureToItsHostErrorCode) {
  const struct {
    int gai;
    int code;
  } cases[] = {
      {EAI_NONAME, QV_WSAHOST_NOT_FOUND}, {EAI_AGAIN, QV_WSATRY_AGAIN},     {EAI_FAIL, QV_WSANO_RECOVERY},
      {EAI_NODATA, QV_WSANO_DATA},        {EAI_ADDRFAMILY, QV_WSANO_DATA},  {EAI_MEMORY, QV_WSANO_RECOVERY},
      {EAI_SYSTEM, QV_WSANO_RECOVERY},    {EAI_SERVICE, QV_WSANO_RECOVERY},
  };
  for (const auto& c : cases) EXPECT_EQ(qvsock::ResolverErrorCode(c.gai), c.code) << gai_strerror(c.gai);
}

}  // namespace
