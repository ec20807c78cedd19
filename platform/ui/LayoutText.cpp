/*
 * Parses layout text into a tree of objects, each with its name, class, properties and nested
 * objects. The parser keeps one position and one line count, and each rule skips blanks itself
 * before reading. line_ counts newlines only, so a value's or object's line is the line where its
 * first character sits. Every error throws an Exception naming that line.
 */
#include "LayoutText.h"

#include <cctype>

#include "Exception.h"
#include "Format.h"

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TLayoutObject Document() {
    SkipBlanks();
    TLayoutObject root = Object();
    SkipBlanks();
    // Exactly one root object is allowed; anything but blanks after its "end" fails.
    if (pos_ < text_.size()) Fail("text after the last \"end\"");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw Exception(qv::Format("Form layout, line %d: %s", line_, what.c_str()));
  }

  void SkipBlanks() {
    // Only newlines, spaces, tabs and carriage returns are skipped; there is no comment syntax.
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  static bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool NamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  bool AtName() const { return pos_ < text_.size() && NameStart(text_[pos_]); }

  // A name, or with `dotted` a path of names joined by dots.
  std::string Name(bool dotted = false) {
    SkipBlanks();
    if (!AtName()) Fail("a name is expected");
    std::string name;
    for (;;) {
      while (pos_ < text_.size() && NamePart(text_[pos_])) name += text_[pos_++];
      // A dot is taken only when a name starts right after it, so "Font.Name" is one name and
      // "a.1" stops at "a".
      if (dotted && pos_ + 1 < text_.size() && text_[pos_] == '.' && NameStart(text_[pos_ + 1])) {
        name += text_[pos_++];
        continue;
      }
      return name;
    }
  }

  void Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(qv::Format("\"%c\" is expected", c));
    ++pos_;
  }

  bool PeekWord(std::string_view word) {
    SkipBlanks();
    if (text_.substr(pos_, word.size()) != word) return false;
    const std::size_t after = pos_ + word.size();
    // The word must end there, so "endless" is not "end" and can still be a property name.
    return after >= text_.size() || !NamePart(text_[after]);
  }

  TLayoutObject Object() {
    if (!PeekWord("object")) Fail("\"object\" is expected");
    TLayoutObject object;
    object.line = line_;
    // PeekWord already skipped the blanks, so pos_ is at the keyword, and six skips "object".
    pos_ += 6;
    object.name = Name();
    Expect(':');
    object.className = Name();
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size()) Fail(qv::Format("\"end\" of %s is missing", object.name.c_str()));
      // An entry starting with the word "end" or "object" is always taken as a keyword, never as a
      // property name.
      if (PeekWord("end")) {
        pos_ += 3;
        return object;
      }
      if (PeekWord("object")) {
        object.children.push_back(Object());
        continue;
      }
      TLayoutProperty property;
      property.line = line_;
      property.name = Name(true);
      Expect('=');
      property.value = Value();
      object.properties.push_back(std::move(property));
    }
  }

  TLayoutValue Value() {
    SkipBlanks();
    TLayoutValue value;
    value.line = line_;
    if (pos_ >= text_.size()) Fail("a value is expected");
    const char c = text_[pos_];
    if (c == '\'') {
      value.kind = TLayoutValue::Kind::Text;
      value.text = Quoted();
      // 'one' + 'two' continues a long text.
      for (;;) {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '+') break;
        ++pos_;
        SkipBlanks();
        // For example, 'it''s' + ' ok' becomes "it's ok"; a "+" followed by anything other than a
        // quote fails.
        if (pos_ >= text_.size() || text_[pos_] != '\'') Fail("a quoted text is expected after \"+\"");
        value.text += Quoted();
      }
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      value.kind = TLayoutValue::Kind::Integer;
      value.integer = Integer();
    } else if (c == '[') {
      value.kind = TLayoutValue::Kind::Set;
      ++pos_;
      SkipBlanks();
      // "[]" gives a set with no items; a trailing comma as in "[a,]" fails, because a name must
      // follow each comma.
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
      } else {
        for (;;) {
          // Set items are plain names without dots.
          value.items.push_back(Name());
          SkipBlanks();
          if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            continue;
          }
          Expect(']');
          break;
        }
      }
    } else if (NameStart(c)) {
      value.kind = TLayoutValue::Kind::Name;
      value.text = Name(true);
    } else {
      Fail(qv::Format("unexpected \"%c\"", c));
    }
    return value;
  }

  std::string Quoted() {
    ++pos_;  // the opening quote
    std::string text;
    for (;;) {
      // A text cannot span lines; long texts continue through "+".
      if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated text");
      const char c = text_[pos_++];
      if (c != '\'') {
        text += c;
        continue;
      }
      // A doubled quote stands for one quote and does not end the text.
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        text += '\'';
        ++pos_;
        continue;
      }
      return text;
    }
  }

  std::int64_t Integer() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
      Fail("a number is expected");
    std::int64_t value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      // Checked after each digit, so the magnitude is at most 2147483647: "2147483648" fails on
      // its last digit, and the lowest value is -2147483647.
      if (value > 0x7FFFFFFF) Fail("number out of range");
    }
    return negative ? -value : value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

TLayoutObject ParseLayout(std::string_view text) {
  return Parser(text).Document();
}
