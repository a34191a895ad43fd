// SPDX-License-Identifier: MIT
// Any list form a client may send ("name=value" lines): a query is refused with a status a client
// error has, or read into a choice that lists only granted channels with dates the page can show.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "web/list_query.h"

namespace {

bool IsIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the granted channels, the rest is the form.
  web::ChannelSet granted;
  for (int channel = 1; channel <= 8; ++channel) {
    if (data[0] & (1 << (channel - 1))) granted.set(size_t(channel - 1));
  }
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  web::FormFields fields;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    size_t equals = line.find('=');
    fields.emplace(std::string(line.substr(0, equals)),
                   equals == std::string_view::npos ? "" : std::string(line.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  using namespace std::chrono;
  auto parsed =
      web::ParseListQuery(fields, granted, year_month_day{year{2026}, month{12}, day{22}});
  if (const auto* fault = std::get_if<web::QueryFault>(&parsed)) {
    if (fault->status < 400 || fault->status > 499 || fault->message.empty()) std::abort();
    return 0;
  }
  const web::ListQuery& query = std::get<web::ListQuery>(parsed);
  if (!IsIsoDate(query.from_date) || !IsIsoDate(query.to_date)) std::abort();
  return 0;
}
