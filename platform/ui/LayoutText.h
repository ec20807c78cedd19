// The text form of a window layout, read into a tree:
//
//   object Form1: TForm1
//     Caption = 'Quorvel'
//     Font.Height = -11
//     BorderIcons = []
//     object Label1: TLabel
//       Left = 8
//     end
//   end
//
// A value is an integer, a quoted text ('' stands for one quote; the bytes between the quotes are
// taken as they stand, so UTF-8 text needs no escapes), a name (True, bsSingle, PopupMenu1) or a
// set of names in brackets. Objects nest; their order is the order of creation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TLayoutValue {
  enum class Kind { Integer, Text, Name, Set };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;                // the text, or the name
  std::vector<std::string> items;  // the names of a set
  int line = 0;
};

struct TLayoutProperty {
  std::string name;  // may be a path: Font.Height
  TLayoutValue value;
  int line = 0;
};

struct TLayoutObject {
  std::string name;
  std::string className;
  std::vector<TLayoutProperty> properties;
  std::vector<TLayoutObject> children;
  int line = 0;
};

// Throws Exception "Form layout, line N: ..." for text that is not a layout.
TLayoutObject ParseLayout(std::string_view text);
