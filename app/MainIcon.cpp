// The program's picture, MAINICON: 32 x 32 pixels in the 16 colours of the classic palette. The
// taskbar entry, the window and the tray icon show it; the installed icons are drawn from it
// (tools/IconFiles.cpp). Shrunk to 16, 22 or 24 pixels its "IP" would be a smudge, so those sizes
// have drawings of their own: the same globe, light and tag, with letters a pixel wide.
#include "MainIcon.h"

namespace {

// A globe with a green "online" light and an "IP" tag; '.' is transparent.
const char* const kRows[32] = {
    "................................", "...........444444444............",
    ".........444ECCECCE444..........", ".......444EECCCECCCEC444..222...",
    "......44EEECCCCECCCCECC442AAA2..", ".....44EEEECCCCECCCCECCC42AAA2..",
    "....44EEEECCCCCECCCCCECCC2AAA2..", "....4EEEEEEEEEEEEEEEEEEEEE222...",
    "...44EECCECCCCCECCCCCECCCC44....", "...4EECCCCCCCCCECCCCCCCCCCC4....",
    "..44ECCCECCCCCCECCCCCCECCCC44...", "..4ECCCCECCCCCCECCCCCCECCCCC4...",
    "..4CCCCCECCCCCCECCCCCCECCCCC4...", "..4CCCCCECCCCCCECCCCCCECCCCC4...",
    "..4EEEEEEEEEEEEEEEEEEEEEEEEE4...", "..4CCCCCECCCCCCECCCCCCECCCCC4...",
    "..4CCCCCECCCCCCECCCCCCECCCCC4...", "..4CCCCCECCCCCCECCCCCCECCCCC4...",
    "..44CCCCECCCCCCECCCCCCECCCC44...", "...4CCCCCCCCCCCECCCCCCCCCCC4....",
    "...44CCCCECCCCCE000000000000000.", "....4EEEEEEEEEEE0FFFFFFFFFFFFF0.",
    "....44CCCECCCCCE0FF444FF444FFF0.", ".....44CCCECCCCE0FFF4FFF4FF4FF0.",
    "......44CCECCCCE0FFF4FFF4FF4FF0.", ".......444CECCCE0FFF4FFF444FFF0.",
    ".........444ECCE0FFF4FFF4FFFFF0.", "...........444440FFF4FFF4FFFFF0.",
    "................0FF444FF4FFFFF0.", "................0FFFFFFFFFFFFF0.",
    "................000000000000000.", "................................",
};

// 24 x 24: the tag's letters 7 pixels tall.
// One row a line, as the picture stands.
// clang-format off
const char* const kRows24[24] = {
    "......4444444........22.",
    "....44ECCECCE44.....2AA2",
    "...4CECCCECCCEC4....2AA2",
    "..4CCECCCECCCECC4....22.",
    ".4EEEEEEEEEEEEEEE4......",
    ".4CCECCCCECCCCECC4......",
    "4CCCECCCCECCCCECCC4.....",
    "4CCCECCCCECCCCECCC4.....",
    "4CCCECCCCECCCCECCC4.....",
    "4EEEEEEEEEEEEEEEEE4.....",
    "4CCCECCCCECCCCECCC4.....",
    "4CCCECCCCECCCCECCC4.....",
    "4CCCECCCCECCCCECCC4.....",
    ".4CCECCCC000000000000000",
    ".4EEEEEEE0FFFFFFFFFFFFF0",
    "..4CCECCC0FF444FF444FFF0",
    "...4CECCC0FFF4FFF4FF4FF0",
    "....44ECC0FFF4FFF4FF4FF0",
    "......4440FFF4FFF444FFF0",
    ".........0FFF4FFF4FFFFF0",
    ".........0FFF4FFF4FFFFF0",
    ".........0FF444FF4FFFFF0",
    ".........0FFFFFFFFFFFFF0",
    ".........000000000000000",
};
// clang-format on

// 22 x 22: the tag's letters 7 pixels tall.
// One row a line, as the picture stands.
// clang-format off
const char* const kRows22[22] = {
    "......44444........22.",
    "....44CCECC44.....2AA2",
    "..44CECCECCEC44...2AA2",
    "..4CECCCECCCEC4....22.",
    ".4EEEEEEEEEEEEE4......",
    ".4CCECCCECCCECC4......",
    "4CCECCCCECCCCECC4.....",
    "4CCECCCCECCCCECC4.....",
    "4EEEEEEEEEEEEEEE4.....",
    "4CCECCCCECCCCECC4.....",
    "4CCECCCCECCCCECC4.....",
    ".4CCECCCE0000000000000",
    ".4EEEEEEE0FFFFFFFFFFF0",
    "..4CECCCE0F444FF444FF0",
    "..44CECCE0FF4FFF4FF4F0",
    "....44CCE0FF4FFF4FF4F0",
    "......4440FF4FFF444FF0",
    ".........0FF4FFF4FFFF0",
    ".........0FF4FFF4FFFF0",
    ".........0F444FF4FFFF0",
    ".........0FFFFFFFFFFF0",
    ".........0000000000000",
};
// clang-format on

// 16 x 16: the tag's letters 5 pixels tall.
// One row a line, as the picture stands.
// clang-format off
const char* const kRows16[16] = {
    "....4444.....22.",
    "..44CECC44..2AA2",
    ".4CCCECCCC4.2AA2",
    ".4CCCECCCC4..22.",
    "4CCCCECCCCC4....",
    "4EEEEEEEEEE4....",
    "4CCCCECCCCC4....",
    "4CCCC00000000000",
    ".4CCC0FFFFFFFFF0",
    ".4CCC0F444F444F0",
    "..44C0FF4FF4F4F0",
    "....40FF4FF444F0",
    ".....0FF4FF4FFF0",
    ".....0F444F4FFF0",
    ".....0FFFFFFFFF0",
    ".....00000000000",
};
// clang-format on

constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

const TIconImage& MainIcon() {
  static const TIconImage icon24{24, 24, kPalette, kRows24, nullptr};
  static const TIconImage icon22{22, 22, kPalette, kRows22, nullptr};
  static const TIconImage icon16{16, 16, kPalette, kRows16, nullptr};
  static const TIconImage* const drawings[] = {&icon24, &icon22, &icon16, nullptr};
  static const TIconImage icon{32, 32, kPalette, kRows, drawings};
  return icon;
}

void RegisterMainIcon() {
  RegisterIconResource("MAINICON", &MainIcon());
}
