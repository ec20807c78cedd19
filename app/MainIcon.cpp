// The program's picture, MAINICON: 32 x 32 pixels in the 16 colours of the classic palette. The
// taskbar entry, the window and the tray icon show it; the installed quorvel.png is made from it.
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

}  // namespace

const TIconImage& MainIcon() {
  static const TIconImage icon{
      32,
      32,
      {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000,
       0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
      kRows};
  return icon;
}

void RegisterMainIcon() {
  RegisterIconResource("MAINICON", &MainIcon());
}
