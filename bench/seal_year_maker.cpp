// SPDX-License-Identifier: MIT
// A year of sealed recordings for bench/recverify_vs_sha256sum.sh: DRIVE/1..8 with COUNT
// recordings spread over the 365 days of 2025 (names as the recorder gives them, 4 to 44 KB of
// noise each), and SEALS with the key pair and one journal a day, every recording opened and
// sealed in it as the recorder would have, chained and signed.
// Usage: seal_year_maker DRIVE SEALS [COUNT]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/recording_name.h"
#include "platform/computer/seal_journal.h"
#include "platform/computer/seal_key.h"
#include "platform/host/dos_datetime.h"
#include "platform/host/event_line.h"

namespace {

constexpr int kDays = 365;

uint64_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seal_year_maker DRIVE SEALS [COUNT]\n");
    return 2;
  }
  const std::string drive = argv[1], seals = argv[2];
  const int count = argc > 3 ? std::atoi(argv[3]) : 100000;
  computer::SealSecretKey secret{};
  computer::SealPublicKey public_key{};
  std::string error;
  if (!computer::LoadOrMakeSealKey(seals, secret, public_key, error)) {
    std::fprintf(stderr, "seal_year_maker: %s\n", error.c_str());
    return 1;
  }
  const std::string real_drive =
      (std::filesystem::create_directories(drive), std::filesystem::canonical(drive).string());
  const int64_t first_day = host::LocalSecondsFromCivil({2025, 1, 1, 0, 0, 0});
  std::string prev = computer::kSealGenesis;
  uint64_t random = 0x9E3779B97F4A7C15ull;
  std::string content;
  int made = 0;
  for (int day = 0; day < kDays; ++day) {
    const int today = count / kDays + (day < count % kDays ? 1 : 0);
    std::string journal;
    for (int i = 0; i < today; ++i, ++made) {
      const int channel = made % 8;
      // Through the working day, a call every couple of minutes on each line.
      const int64_t start = first_day + day * 86400LL + 8 * 3600 + int64_t(i) * 110 + channel;
      host::CivilTime t = host::CivilFromLocalSeconds(start);
      std::string name =
          common::EncodeRecordingName({uint16_t(t.year), uint16_t(t.month), uint16_t(t.day),
                                       uint16_t(t.hour), uint16_t(t.minute), uint16_t(t.second)},
                                      channel);
      std::string folder = real_drive + "/" + std::to_string(channel + 1);
      std::filesystem::create_directories(folder);
      content.resize(4096 + Next(random) % (40 * 1024));
      for (size_t at = 0; at + 8 <= content.size(); at += 8) {
        uint64_t word = Next(random);
        std::memcpy(&content[at], &word, 8);
      }
      std::string path = std::string(folder).append("/").append(name);
      std::ofstream(path, std::ios::binary) << content;
      std::string file = "C:\\" + std::to_string(channel + 1) + "\\" + name;
      std::string line = std::to_string(channel + 1);
      std::string opened = computer::SignedEntryLine(
          start * 1000, "opened",
          {{"file", file}, {"path", path}, {"line", line}, {"time", host::EventTime(start)}}, prev,
          secret);
      prev = computer::Sha256Hex(opened);
      std::string sealed = computer::SignedEntryLine((start + 90) * 1000, "sealed",
                                                     {{"file", file},
                                                      {"path", path},
                                                      {"line", line},
                                                      {"bytes", std::to_string(content.size())},
                                                      {"sha256", computer::Sha256Hex(content)}},
                                                     prev, secret);
      prev = computer::Sha256Hex(sealed);
      journal.append(opened).append("\n").append(sealed).append("\n");
    }
    std::ofstream(seals + "/" + computer::JournalNameOf((first_day + day * 86400LL) * 1000))
        << journal;
  }
  std::printf("%d recordings, %d journals\n", made, kDays);
  return 0;
}
