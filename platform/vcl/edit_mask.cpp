// SPDX-License-Identifier: MIT
#include "platform/vcl/edit_mask.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>

#include "platform/vcl/sys_utils.h"

namespace vcl {
namespace {

constexpr char32_t kFieldSeparator = U';';
constexpr char32_t kEscape = U'\\';

std::u32string FromUtf8(std::string_view text) {
  const QList<uint> ucs4 = QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace

EditMask::EditMask(std::string_view mask_text) {
  const std::u32string mask = FromUtf8(mask_text);
  size_t i = 0;
  Case letter_case = Case::kAsTyped;
  for (; i < mask.size() && mask[i] != kFieldSeparator; ++i) {
    const char32_t c = mask[i];
    Position position;
    position.letter_case = letter_case;
    switch (c) {
      case U'!':
        leading_blanks_ = true;
        continue;
      case U'>':
        letter_case = Case::kUpper;
        continue;
      case U'<':
        if (i + 1 < mask.size() && mask[i + 1] == U'>') {
          ++i;
          letter_case = Case::kAsTyped;
        } else {
          letter_case = Case::kLower;
        }
        continue;
      case kEscape:
        if (i + 1 < mask.size()) position.literal = mask[++i];
        break;
      case U'0':
      case U'9':
        position.kind = Kind::kDigit;
        position.required = c == U'0';
        break;
      case U'#':
        position.kind = Kind::kDigitOrSign;
        break;
      case U'L':
      case U'l':
        position.kind = Kind::kLetter;
        position.required = c == U'L';
        break;
      case U'A':
      case U'a':
        position.kind = Kind::kLetterOrDigit;
        position.required = c == U'A';
        break;
      case U'C':
      case U'c':
        position.kind = Kind::kAny;
        position.required = c == U'C';
        break;
      case U':':
        position.literal = static_cast<char32_t>(TimeSeparator());
        break;
      case U'/':
        position.literal = static_cast<char32_t>(DateSeparator());
        break;
      case U'_':
        position.literal = U' ';
        break;
      default:
        position.literal = c;
    }
    positions_.push_back(position);
  }
  if (i < mask.size()) ++i;
  if (i < mask.size() && mask[i] != kFieldSeparator) save_literals_ = mask[i] != U'0';
  while (i < mask.size() && mask[i] != kFieldSeparator) ++i;
  if (i + 1 < mask.size()) blank_ = mask[i + 1];
}

bool EditMask::IsLiteral(int position) const {
  return position >= 0 && position < Length() && positions_[position].kind == Kind::kLiteral;
}

bool EditMask::IsRequired(int position) const {
  return position >= 0 && position < Length() && positions_[position].required;
}

char32_t EditMask::Accept(int position, char32_t typed) const {
  if (position < 0 || position >= Length()) return 0;
  const Position& p = positions_[position];
  const bool digit = typed >= U'0' && typed <= U'9';
  const bool letter = QChar::isLetter(typed);
  bool fits = false;
  switch (p.kind) {
    case Kind::kLiteral:
      return 0;
    case Kind::kDigit:
      fits = digit;
      break;
    case Kind::kDigitOrSign:
      fits = digit || typed == U'+' || typed == U'-';
      break;
    case Kind::kLetter:
      fits = letter;
      break;
    case Kind::kLetterOrDigit:
      fits = letter || digit;
      break;
    case Kind::kAny:
      fits = QChar::isPrint(typed);
      break;
  }
  if (!fits) return 0;
  if (p.letter_case == Case::kUpper) return QChar::toUpper(typed);
  if (p.letter_case == Case::kLower) return QChar::toLower(typed);
  return typed;
}

std::u32string EditMask::EmptyText() const {
  std::u32string text;
  for (const Position& p : positions_)
    text.push_back(p.kind == Kind::kLiteral ? p.literal : blank_);
  return text;
}

std::u32string EditMask::Format(std::u32string_view text) const {
  std::u32string result = EmptyText();
  auto place = [&](int position, char32_t c) {
    const char32_t accepted = Accept(position, c);
    if (accepted) result[position] = accepted;
  };
  if (static_cast<int>(text.size()) == Length()) {
    for (int i = 0; i < Length(); ++i)
      if (!IsLiteral(i)) place(i, text[i]);
    return result;
  }
  const std::vector<Run> runs = Runs();
  const auto first_literal =
      std::find_if(runs.begin(), runs.end(), [](const Run& run) { return run.literal; });
  if (first_literal != runs.end() && text.find(RunText(*first_literal)) != text.npos) {
    FormatByFields(text, runs, result);
    return result;
  }
  size_t next = 0;
  for (int i = 0; i < Length() && next < text.size(); ++i)
    if (!IsLiteral(i)) place(i, text[next++]);
  return result;
}

std::vector<EditMask::Run> EditMask::Runs() const {
  std::vector<Run> runs;
  for (int i = 0; i < Length(); ++i) {
    const bool literal = IsLiteral(i);
    if (runs.empty() || runs.back().literal != literal) runs.push_back({literal, i, 0});
    ++runs.back().length;
  }
  return runs;
}

std::u32string EditMask::RunText(const Run& run) const {
  std::u32string text;
  for (int i = run.start; i < run.start + run.length; ++i) text.push_back(positions_[i].literal);
  return text;
}

// The text holds the literals: each stretch between them fills its field, against the field's
// right end when optional characters are leading blanks (!), else against its left end.
void EditMask::FormatByFields(std::u32string_view text, const std::vector<Run>& runs,
                              std::u32string& result) const {
  size_t at = 0;
  for (size_t r = 0; r < runs.size() && at <= text.size(); ++r) {
    const Run& run = runs[r];
    if (run.literal) {
      const std::u32string literal = RunText(run);
      if (text.substr(at, literal.size()) == literal) at += literal.size();
      continue;
    }
    size_t end = text.size();
    if (r + 1 < runs.size()) end = std::min(end, text.find(RunText(runs[r + 1]), at));
    std::u32string_view segment = text.substr(at, end - at);
    at = end;
    if (static_cast<int>(segment.size()) > run.length) segment = segment.substr(0, run.length);
    const int offset = leading_blanks_ ? run.length - static_cast<int>(segment.size()) : 0;
    for (size_t i = 0; i < segment.size(); ++i) {
      const int position = run.start + offset + static_cast<int>(i);
      const char32_t accepted = Accept(position, segment[i]);
      if (accepted) result[position] = accepted;
    }
  }
}

std::u32string EditMask::TextOf(std::u32string_view edit_text) const {
  std::u32string text;
  for (int i = 0; i < Length() && i < static_cast<int>(edit_text.size()); ++i) {
    if (IsLiteral(i)) {
      if (save_literals_) text.push_back(edit_text[i]);
    } else {
      text.push_back(edit_text[i] == blank_ ? U' ' : edit_text[i]);
    }
  }
  return text;
}

int EditMask::NextEditable(int position) const {
  if (position < 0) position = 0;
  while (position < Length() && IsLiteral(position)) ++position;
  return position;
}

int EditMask::PreviousEditable(int position) const {
  if (position > Length()) position = Length();
  --position;
  while (position >= 0 && IsLiteral(position)) --position;
  return position;
}

int EditMask::FirstMissing(std::u32string_view edit_text) const {
  for (int i = 0; i < Length(); ++i) {
    if (!positions_[i].required) continue;
    if (i >= static_cast<int>(edit_text.size()) || edit_text[i] == blank_ || edit_text[i] == U' ')
      return i;
  }
  return -1;
}

}  // namespace vcl
