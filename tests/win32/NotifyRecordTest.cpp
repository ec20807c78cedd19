/*
 * Checks that win32::FillNotifyRecord builds a complete NOTIFYICONDATAW from a tray request, an
 * icon handle and a UTF-16 tip, overwriting whatever the record held before. It also checks that
 * long tips are cut to fit the 128-unit szTip field.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "Win32NotifyRecord.h"

namespace {

win32::NotifyRequest TrayRequest() {
  win32::NotifyRequest request;
  request.window = reinterpret_cast<HWND>(0x1234);
  request.id = 1;
  request.flags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  request.callbackMessage = 1025;
  return request;
}

// Reads szTip up to its first NUL, or all 128 units if it has none.
std::u16string TipOf(const NOTIFYICONDATAW& record) {
  std::u16string tip;
  for (const wchar_t unit : record.szTip) {
    if (unit == L'\0') break;
    tip += static_cast<char16_t>(unit);
  }
  return tip;
}

TEST(Win32NotifyRecord, FillsTheRecordFromTheRequest) {
  NOTIFYICONDATAW record;
  // Filling with 0xAB makes any byte the fill does not write show up as non-zero.
  std::memset(&record, 0xAB, sizeof record);  // whatever was there before
  win32::FillNotifyRecord(record, TrayRequest(), reinterpret_cast<HICON>(0x5678), u"Va\u0161e IP: 192.0.2.7");
  EXPECT_EQ(record.cbSize, sizeof record);
  EXPECT_EQ(record.hWnd, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(record.uID, 1u);
  // 7 is NIF_MESSAGE | NIF_ICON | NIF_TIP (1, 2 and 4), the flags TrayRequest sets.
  EXPECT_EQ(record.uFlags, 7u);
  EXPECT_EQ(record.uCallbackMessage, 1025u);
  EXPECT_EQ(record.hIcon, reinterpret_cast<HICON>(0x5678));
  EXPECT_EQ(TipOf(record), u"Va\u0161e IP: 192.0.2.7");
  // Everything past the tip's text is zero, balloon fields included.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  // The tip is 18 units long, so its NUL is unit 18; the check starts at unit 19 and runs to the
  // end of the record.
  for (std::size_t i = offsetof(NOTIFYICONDATAW, szTip) + 19 * sizeof(wchar_t); i < sizeof record; ++i)
    ASSERT_EQ(bytes[i], 0) << "at offset " << i;
}

TEST(Win32NotifyRecord, LongTipsAreCutToTheFieldWithItsNulAndNeverInsideACharacter) {
  const std::u16string pair = u"\U0001F310";  // one character, two units
  struct Case {
    const char* what;
    std::u16string tip;
    std::u16string kept;
  } cases[] = {
      {"fits", std::u16string(126, u'x'), std::u16string(126, u'x')},
      {"fills the field", std::u16string(127, u'x'), std::u16string(127, u'x')},
      {"one unit too many", std::u16string(128, u'x'), std::u16string(127, u'x')},
      {"far too long", std::u16string(400, u'x'), std::u16string(127, u'x')},
      {"empty", u"", u""},
      {"a pair that fits at the end", std::u16string(125, u'x') + pair, std::u16string(125, u'x') + pair},
      {"a pair across the end goes whole", std::u16string(126, u'x') + pair + u"y",
       std::u16string(126, u'x')},
  };
  // szTip holds 127 units of text plus a NUL. So 128 x's lose one. 126 x's plus a two-unit pair
  // would need 128 units, so the pair is dropped whole rather than leaving its first half.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NOTIFYICONDATAW record;
    win32::FillNotifyRecord(record, TrayRequest(), nullptr, c.tip);
    EXPECT_EQ(TipOf(record), c.kept);
    // The last unit is NUL in every case, even when the text exactly fills the field.
    EXPECT_EQ(record.szTip[127], L'\0');
  }
}

}  // namespace
