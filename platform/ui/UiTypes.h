// Plain value types of the GUI layer: colours, fonts, border settings, points and sizes. This
// header sits beside <windows.h> in the Windows backend, so nothing here may be one of its macros.
#pragma once

#include <cstdint>
#include <string>

// A colour: either an RGB value 0x00BBGGRR, or a system colour (high byte 0x80) that the backend
// looks up in the desktop's palette.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}
constexpr bool IsSystemColor(TColor color) {
  return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0x80000000u;
}

constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// The character sets a layout names. <windows.h> defines both as macros of the same values; where
// it came first, its definitions serve.
#ifndef DEFAULT_CHARSET
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
#endif

enum TFontStyle : unsigned {
  fsBold = 1u << 0,
  fsItalic = 1u << 1,
  fsUnderline = 1u << 2,
  fsStrikeOut = 1u << 3
};
using TFontStyles = unsigned;

// A font as a layout states it. Height < 0 is the character height in pixels (the text without its
// internal leading); Height > 0 is the cell height. 0 means the backend's default size.
class TFont {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Height() const { return height_; }
  void SetHeight(int height) { height_ = height; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  int Charset() const { return charset_; }
  void SetCharset(int charset) { charset_ = charset; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style) { style_ = style; }

  // The pixel height the toolkit is asked for.
  int PixelHeight() const { return height_ < 0 ? -height_ : height_; }

  bool operator==(const TFont&) const = default;

 private:
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  int charset_ = DEFAULT_CHARSET;
  TFontStyles style_ = 0;
};

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

enum TBorderIcon : unsigned {
  biSystemMenu = 1u << 0,
  biMinimize = 1u << 1,
  biMaximize = 1u << 2,
  biHelp = 1u << 3
};
using TBorderIcons = unsigned;
constexpr TBorderIcons kDefaultBorderIcons = biSystemMenu | biMinimize | biMaximize;

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int width = 0;
  int height = 0;
  bool operator==(const TSize&) const = default;
};

namespace qv {

// a * b / c, rounded to the nearest integer, halves away from zero.
constexpr int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

}  // namespace qv
