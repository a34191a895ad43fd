// SPDX-License-Identifier: MIT
// Edit masks as Windows' VCL writes them: "mask;save literals;blank", e.g. "!90:00:00;1; ".
// In the mask, 0 is a required digit, 9 an optional one, # an optional digit or sign, L and l
// a required and an optional letter, A and a a letter or digit, C and c any character; : and /
// stand for the time and date separators of the regional settings, _ for a blank, \ makes the
// next character literal, > and < turn what follows into capitals or small letters (<> ends
// that), and ! asks for optional characters as leading blanks. Everything else is a literal.
// The second field, 0 or 1, says whether the text keeps the literals (1 when absent); the third
// is the character an empty position shows (_ when absent).
//
// Texts here are UTF-32, one element per edit position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class EditMask {
 public:
  EditMask() = default;
  explicit EditMask(std::string_view mask);

  bool Empty() const { return positions_.empty(); }
  int Length() const { return static_cast<int>(positions_.size()); }
  bool IsLiteral(int position) const;
  bool IsRequired(int position) const;
  bool SavesLiterals() const { return save_literals_; }
  bool LeadingBlanks() const { return leading_blanks_; }
  char32_t Blank() const { return blank_; }

  // The character that `typed` becomes at `position` (case folded), or 0 if it is refused.
  char32_t Accept(int position, char32_t typed) const;
  // The text of an empty edit: literals in place, blanks elsewhere.
  std::u32string EmptyText() const;
  // Places a program's text into the mask. A text as long as the mask is taken position by
  // position; one that holds the mask's literals fills each field with what stands between
  // them (see LeadingBlanks); any other fills the editable positions in turn. Refused
  // characters become blanks.
  std::u32string Format(std::u32string_view text) const;
  // The edit text as the program reads it: blanks as spaces, literals only if saved.
  std::u32string TextOf(std::u32string_view edit_text) const;
  // The first editable position at or after `position`, or Length().
  int NextEditable(int position) const;
  // The last editable position before `position`, or -1.
  int PreviousEditable(int position) const;
  // The first required position left blank, or -1 when every required one is filled.
  int FirstMissing(std::u32string_view edit_text) const;

 private:
  enum class Kind { kLiteral, kDigit, kDigitOrSign, kLetter, kLetterOrDigit, kAny };
  enum class Case { kAsTyped, kUpper, kLower };
  struct Position {
    Kind kind = Kind::kLiteral;
    bool required = false;
    Case letter_case = Case::kAsTyped;
    char32_t literal = 0;
  };

  struct Run {  // consecutive literal or editable positions
    bool literal;
    int start;
    int length;
  };
  std::vector<Run> Runs() const;
  std::u32string RunText(const Run& run) const;
  void FormatByFields(std::u32string_view text, const std::vector<Run>& runs,
                      std::u32string& result) const;

  std::vector<Position> positions_;
  bool save_literals_ = true;
  bool leading_blanks_ = false;
  char32_t blank_ = U'_';
};

}  // namespace vcl
