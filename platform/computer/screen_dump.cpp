// SPDX-License-Identifier: MIT
#include "platform/computer/screen_dump.h"

#include <cmath>
#include <fstream>
#include <string_view>

#include "platform/host/code_pages.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video.h"
#include "platform/terminal/host_io.h"

namespace computer {
namespace {

bool WriteReported(pc::Machine& machine, const std::string& path) {
  if (WriteScreenDump(machine.Video().Cells(), path)) return true;
  terminal::HostWrite(2, "PC_SCREEN_DUMP: cannot write '" + path + "'\n");
  return false;
}

}  // namespace

std::string FormatScreenDump(const uint8_t* cells) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  std::string row_chars;
  for (int row = 0; row < pc::kScreenRows; ++row) {
    row_chars.clear();
    for (int column = 0; column < pc::kScreenColumns; ++column) {
      row_chars += char(cells[(row * pc::kScreenColumns + column) * 2]);
    }
    text += host::Cp866ToUtf8(row_chars, /*screen_glyphs=*/true);
    text += '\n';
  }
  for (int row = 0; row < pc::kScreenRows; ++row) {
    for (int column = 0; column < pc::kScreenColumns; ++column) {
      uint8_t attr = cells[(row * pc::kScreenColumns + column) * 2 + 1];
      text += kHex[attr >> 4];
      text += kHex[attr & 0x0F];
    }
    text += '\n';
  }
  return text;
}

bool WriteScreenDump(const uint8_t* cells, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  std::string text = FormatScreenDump(cells);
  file.write(text.data(), std::streamsize(text.size()));
  file.close();
  return !file.fail();
}

void ScheduleScreenDumps(pc::Machine& machine, const std::vector<ScreenDumpRequest>& requests) {
  for (const ScreenDumpRequest& request : requests) {
    if (!request.at_seconds) continue;
    machine.Schedule(std::llround(*request.at_seconds * 1e9),
                     [&machine, path = request.file](int64_t) { WriteReported(machine, path); });
  }
}

bool WriteFinalScreenDumps(pc::Machine& machine, const std::vector<ScreenDumpRequest>& requests) {
  bool all_written = true;
  for (const ScreenDumpRequest& request : requests) {
    if (!request.at_seconds && !WriteReported(machine, request.file)) all_written = false;
  }
  return all_written;
}

}  // namespace computer
