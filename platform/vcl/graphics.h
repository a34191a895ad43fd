// SPDX-License-Identifier: MIT
// Colours and fonts as a VCL program states them. A TColor is 0x00BBGGRR (blue in the high
// byte, as Windows keeps it), or a system colour: kSystemColorFlag plus the Windows colour index,
// which resolves through the classic "Windows" scheme whatever the desktop's theme is.
// Font names are the Windows faces; each is drawn with an installed face of the same metrics
// (Liberation Sans/Serif/Mono for Arial, Times New Roman, Courier New), and the bitmap faces
// MS Sans Serif and MS Serif with the nearest outline face.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

using TColor = uint32_t;

inline constexpr TColor kSystemColorFlag = 0x80000000;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clWindow = kSystemColorFlag | 5;
inline constexpr TColor clWindowFrame = kSystemColorFlag | 6;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clHighlight = kSystemColorFlag | 13;
inline constexpr TColor clHighlightText = kSystemColorFlag | 14;
inline constexpr TColor clBtnFace = kSystemColorFlag | 15;
inline constexpr TColor clBtnShadow = kSystemColorFlag | 16;
inline constexpr TColor clGrayText = kSystemColorFlag | 17;
inline constexpr TColor clBtnText = kSystemColorFlag | 18;
inline constexpr TColor clBtnHighlight = kSystemColorFlag | 20;

// The 0x00RRGGBB value a colour is drawn with.
uint32_t ColorToRgb(TColor color);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

// Windows character sets; Qt draws Unicode, so the set only documents what a text holds.
enum TFontCharset : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, RUSSIAN_CHARSET = 204 };

// Height follows Windows: a negative value is the character height in pixels (what a form
// stores: -11 is 8 pt at 96 dots per inch), a positive one the cell height including the
// internal leading. Size is in points at 96 dots per inch and sets Height to its negative
// pixel equivalent.
class TFont {
 public:
  TFont() = default;
  TFont(std::string name, int height, TFontStyles style = 0, TColor color = clWindowText)
      : name_(std::move(name)), height_(height), style_(style), color_(color) {}

  const std::string& Name() const { return name_; }
  TFont& SetName(std::string name);
  int Height() const { return height_; }
  TFont& SetHeight(int height);
  int Size() const;
  TFont& SetSize(int points);
  TFontStyles Style() const { return style_; }
  TFont& SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  TFont& SetColor(TColor color);
  TFontCharset Charset() const { return charset_; }
  TFont& SetCharset(TFontCharset charset);

  bool operator==(const TFont&) const = default;

 private:
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
};

// The installed face a Windows face name is drawn with.
std::string InstalledFace(const std::string& windows_face);

}  // namespace vcl
