#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "Win32NotifyRecord.h"

namespace {

using Record32 = win32::NotifyIconDataARecord<std::uint32_t>;
using Record64 = win32::NotifyIconDataARecord<std::uint64_t>;

struct Offsets {
  std::size_t hWnd, uID, uFlags, uCallbackMessage, hIcon, szTip, dwState, szInfo, uTimeout, szInfoTitle,
      dwInfoFlags, size;
};

template <typename R>
Offsets OffsetsOf() {
  return {offsetof(R, hWnd),        offsetof(R, uID),
          offsetof(R, uFlags),      offsetof(R, uCallbackMessage),
          offsetof(R, hIcon),       offsetof(R, szTip),
          offsetof(R, dwState),     offsetof(R, szInfo),
          offsetof(R, uTimeout),    offsetof(R, szInfoTitle),
          offsetof(R, dwInfoFlags), sizeof(R)};
}

void ExpectOffsets(const Offsets& got, const Offsets& want) {
  EXPECT_EQ(got.hWnd, want.hWnd);
  EXPECT_EQ(got.uID, want.uID);
  EXPECT_EQ(got.uFlags, want.uFlags);
  EXPECT_EQ(got.uCallbackMessage, want.uCallbackMessage);
  EXPECT_EQ(got.hIcon, want.hIcon);
  EXPECT_EQ(got.szTip, want.szTip);
  EXPECT_EQ(got.dwState, want.dwState);
  EXPECT_EQ(got.szInfo, want.szInfo);
  EXPECT_EQ(got.uTimeout, want.uTimeout);
  EXPECT_EQ(got.szInfoTitle, want.szInfoTitle);
  EXPECT_EQ(got.dwInfoFlags, want.dwInfoFlags);
  EXPECT_EQ(got.size, want.size);
}

TEST(Win32NotifyRecord, ThirtyTwoBitLayoutIs488Bytes) {
  ExpectOffsets(OffsetsOf<Record32>(), {4, 8, 12, 16, 20, 24, 152, 160, 416, 420, 484, 488});
}

TEST(Win32NotifyRecord, SixtyFourBitLayoutAlignsTheHandles) {
  ExpectOffsets(OffsetsOf<Record64>(), {8, 16, 20, 24, 32, 40, 168, 176, 432, 436, 500, 504});
}

win32::NotifyRequest TrayRequest() {
  win32::NotifyRequest request;
  request.window = 0x1234;
  request.id = 1;
  request.flags = win32::NIF_MESSAGE | win32::NIF_ICON | win32::NIF_TIP;
  request.callbackMessage = 1025;
  return request;
}

TEST(Win32NotifyRecord, FillsTheRecordFromTheRequest) {
  win32::NOTIFYICONDATAA record;
  std::memset(&record, 0xAB, sizeof record);  // whatever was there before
  win32::FillNotifyRecord(record, TrayRequest(), 0x5678, "IP 192.0.2.7");
  EXPECT_EQ(record.cbSize, sizeof record);
  EXPECT_EQ(record.hWnd, 0x1234u);
  EXPECT_EQ(record.uID, 1u);
  EXPECT_EQ(record.uFlags, 7u);
  EXPECT_EQ(record.uCallbackMessage, 1025u);
  EXPECT_EQ(record.hIcon, 0x5678u);
  EXPECT_STREQ(record.szTip, "IP 192.0.2.7");
  // Everything past the tip's text is zero, balloon fields included.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = offsetof(win32::NOTIFYICONDATAA, szTip) + 12; i < sizeof record; ++i)
    ASSERT_EQ(bytes[i], 0) << "at offset " << i;
}

TEST(Win32NotifyRecord, LongTipsAreCutToTheFieldWithItsNul) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  } cases[] = {{126, 126}, {127, 127}, {128, 127}, {400, 127}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    win32::NOTIFYICONDATAA record;
    const std::string tip(c.length, 'x');
    win32::FillNotifyRecord(record, TrayRequest(), 0, tip);
    EXPECT_EQ(std::string(record.szTip), std::string(c.kept, 'x'));
    EXPECT_EQ(record.szTip[127], '\0');
  }
}

}  // namespace
