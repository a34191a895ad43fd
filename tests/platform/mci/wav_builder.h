// SPDX-License-Identifier: MIT
// Hand-made WAV files for the device's tests: any header field can be set wrong on purpose.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mci_test {

struct WavLayout {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t rate_hz = 8000;
  uint16_t bits = 8;
  int64_t frames = 8000;
  int block_align = -1;               // -1: channels x bits / 8
  bool extensible = false;            // 0xFFFE with the PCM sub-format
  bool extra_chunk = false;           // an odd-sized "LIST" chunk between "fmt " and "data"
  int64_t declared_data = -1;         // -1: the real size
  std::vector<uint8_t> samples = {};  // empty: a ramp
};

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

inline std::vector<uint8_t> BuildWav(const WavLayout& layout) {
  int align = layout.block_align >= 0 ? layout.block_align : layout.channels * layout.bits / 8;
  std::vector<uint8_t> data = layout.samples;
  if (data.empty()) {
    data.resize(layout.frames * align);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  }
  std::vector<uint8_t> fmt;
  Put16(fmt, layout.extensible ? 0xFFFE : layout.format_tag);
  Put16(fmt, layout.channels);
  Put32(fmt, layout.rate_hz);
  Put32(fmt, layout.rate_hz * align);
  Put16(fmt, align);
  Put16(fmt, layout.bits);
  if (layout.extensible) {
    Put16(fmt, 22);
    Put16(fmt, layout.bits);
    Put32(fmt, 0);
    Put16(fmt, layout.format_tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  std::vector<uint8_t> body;
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body.insert(body.end(), fmt.begin(), fmt.end());
  if (layout.extra_chunk) {
    PutTag(body, "LIST");
    Put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});
  }
  PutTag(body, "data");
  Put32(body,
        static_cast<uint32_t>(layout.declared_data >= 0 ? layout.declared_data : data.size()));
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> file;
  PutTag(file, "RIFF");
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under $TMPDIR (or /tmp), removed with the object.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/mci_test_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    path_ = mkdtemp(name.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The device posts its notifications to the event loop; the tests need one to drain.
inline void EnsureEventLoop() {
  static int argc = 1;
  static char name[] = "mci_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

}  // namespace mci_test
