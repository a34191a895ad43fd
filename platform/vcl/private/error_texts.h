// SPDX-License-Identifier: MIT
// The texts of the errors the layer raises and of the error box it shows. The window is Russian
// throughout, and so is every box in front of it; an exception the program raises with a text of
// its own keeps that text.
#pragma once

#include <exception>
#include <string>

namespace vcl::detail {

std::string ListIndexOutOfBounds(int index);
inline constexpr char kSortedListOperation[] =
    "Операция недопустима для упорядоченного списка строк";
inline constexpr char kDuplicateString[] = "Список строк не допускает повторяющихся строк";
inline constexpr char kUnknownException[] = "Возникло исключение неизвестного вида";

// What the error box says for `error`: a failed input/output operation in Russian by its error
// number (the file services name it in English), anything else its own message.
std::string ErrorBoxText(const std::exception& error);

}  // namespace vcl::detail
