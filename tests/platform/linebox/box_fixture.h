// SPDX-License-Identifier: MIT
// A bare PC (no BIOS) with the line box on LPT1 and an IRQ 7 handler that reads each frame from
// the EPP data port the way the recorder does, and splits it into lines as the recorder would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linebox/box_program.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace linebox_test {

inline constexpr uint16_t kEppData = 0x37C;
inline constexpr uint16_t kStatus = 0x379;
inline constexpr int64_t kSecondNs = 1'000'000'000;

class BoxOnPort : public ::testing::Test {
 protected:
  BoxOnPort() {
    active_ = this;
    pc::Out8(0x77A, 0x95);  // EPP mode
    pc::Out8(0x37A, 0x34);  // input, IRQ enabled
    machine.SetVector(0x0F, &OnIrq7);
    pc::Out8(0xA1, 0xFF);
    pc::Out8(0x21, 0x7F);  // IRQ 7 only
  }
  ~BoxOnPort() override { active_ = nullptr; }

  // Switches the box on now with `program`; its samples are recorded.
  void Plug(linebox::BoxProgram program) {
    box = std::make_unique<linebox::LineBox>(machine, std::move(program));
    box->RecordSentSamples(true);
    box->Start();
  }
  // A script's program, failing the test if the script is refused.
  void PlugScript(const std::string& script) {
    std::string error;
    auto program = linebox::ParseCallScript(script, "", error);
    ASSERT_TRUE(program) << error;
    Plug(std::move(*program));
  }
  void RunUntilSeconds(double seconds) { machine.RunUntil(int64_t(seconds * kSecondNs)); }

  // What the handler saw, one entry per interrupt.
  struct Irq {
    int64_t time_ns;
    std::vector<uint8_t> bytes;          // kept only while keep_bytes is set
    bool synced;                         // the first four bytes were the sync pattern
    std::array<uint8_t, 9> line_counts;  // samples per line 1..8 in the frame
  };

  pc::Machine machine;
  pc::MachineScope scope{machine};
  std::unique_ptr<linebox::LineBox> box;
  int reads_per_irq = 228;
  bool keep_bytes = true;
  std::vector<Irq> irqs;
  // Samples per line 1..8 (index 0 unused), demultiplexed from synced frames.
  std::array<std::vector<uint8_t>, 9> line_samples;

 private:
  static void OnIrq7() { active_->TakeFrame(); }

  void TakeFrame() {
    Irq irq{machine.NowNs(), {}, true, {}};
    std::vector<uint8_t>& bytes = scratch_;
    bytes.resize(size_t(reads_per_irq));
    for (uint8_t& byte : bytes) byte = pc::In8(kEppData);
    for (int i = 0; i < 4 && i < reads_per_irq; ++i) irq.synced &= bytes[size_t(i)] == 0xFF;
    if (irq.synced) {
      // Channel bytes 0..7 take the next byte as their sample; any other byte is skipped alone.
      const int end = std::min(reads_per_irq, 228);
      for (int p = 4; p < end;) {
        uint8_t channel = bytes[size_t(p)];
        if (channel < 8 && p + 1 < end) {
          line_samples[channel + 1].push_back(bytes[size_t(p) + 1]);
          ++irq.line_counts[channel + 1];
          p += 2;
        } else {
          p += 1;
        }
      }
    }
    if (keep_bytes) irq.bytes = bytes;
    irqs.push_back(std::move(irq));
    pc::Out8(0x20, 0x20);
  }

  std::vector<uint8_t> scratch_;
  static inline BoxOnPort* active_ = nullptr;
};

// Changes of status bit 3 seen by polling every `step_ns` until `until_ns`.
inline std::vector<int64_t> StatusChanges(pc::Machine& machine, int64_t until_ns, int64_t step_ns) {
  std::vector<int64_t> changes;
  uint8_t last = pc::In8(kStatus) & 0x08;
  while (machine.NowNs() < until_ns) {
    machine.RunUntil(machine.NowNs() + step_ns);
    uint8_t bit = pc::In8(kStatus) & 0x08;
    if (bit != last) changes.push_back(machine.NowNs());
    last = bit;
  }
  return changes;
}

}  // namespace linebox_test
