// The records the program shares with the 64-bit system wsock32.dll, laid out as that library
// writes them. The build machine has 64-bit pointers too, so the Windows layout is checked here.
#include <gtest/gtest.h>

#include <cstddef>

#define _WIN64 1
#include "WinsockAbi.h"
#undef _WIN64

namespace {

TEST(Win32WinsockRecords, StartupReplyHasTheSixtyFourBitLayout) {
  EXPECT_EQ(sizeof(QvWSAData), 408u);
  EXPECT_EQ(offsetof(QvWSAData, wVersion), 0u);
  EXPECT_EQ(offsetof(QvWSAData, wHighVersion), 2u);
  EXPECT_EQ(offsetof(QvWSAData, iMaxSockets), 4u);
  EXPECT_EQ(offsetof(QvWSAData, iMaxUdpDg), 6u);
  EXPECT_EQ(offsetof(QvWSAData, lpVendorInfo), 8u);
  EXPECT_EQ(offsetof(QvWSAData, szDescription), 16u);
  EXPECT_EQ(offsetof(QvWSAData, szSystemStatus), 16u + QV_WSADESCRIPTION_LEN + 1);
}

TEST(Win32WinsockRecords, HostRecordHasTheSixtyFourBitLayout) {
  EXPECT_EQ(sizeof(QvHostEnt), 32u);
  EXPECT_EQ(offsetof(QvHostEnt, h_aliases), 8u);
  EXPECT_EQ(offsetof(QvHostEnt, h_addrtype), 16u);
  EXPECT_EQ(offsetof(QvHostEnt, h_length), 18u);
  EXPECT_EQ(offsetof(QvHostEnt, h_addr_list), 24u);
}

}  // namespace
