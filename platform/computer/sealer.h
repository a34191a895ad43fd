// SPDX-License-Identifier: MIT
// The seal, the host side of the recorder: every recording the PC opens and closes gets an
// entry in the day's seal journal (seal_journal.h), the closed one with its SHA-256. A recording
// of an hour is some 28 MB, and hashing it on the PC's thread would hold the emulated PC (and
// the recording of every other line) up for a tenth of a second; so a thread of the sealer's
// own reads, hashes and appends, and the PC's thread only hands it the names (the start of a
// run is journalled with its first recording: a recording opened before a start and never
// sealed was never closed). What became of
// each entry comes back to the PC's thread at its next look (every tenth of a second while
// some are pending) as an event:
//   recording_sealed  line, file, sha256, journal (the file), entry (its line there)
//   seal_failed       reason, and file and line where it was a recording's: the journal or the
//                     key could not be written or the recording not read; recording goes on
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/computer/events.h"
#include "platform/computer/seal_journal.h"
#include "platform/host/drive_map.h"
#include "platform/pc/event_queue.h"

namespace pc {
class Machine;
}

namespace computer {

class Sealer {
 public:
  static constexpr int64_t kResultCheckNs = 100'000'000;

  // `folder` is the seal folder (LINEREC_SEAL_DIR); the key pair is made there at the first
  // entry where there is none.
  Sealer(pc::Machine& machine, EventBus& bus, host::DriveMap drives, std::string folder);
  ~Sealer();
  Sealer(const Sealer&) = delete;
  Sealer& operator=(const Sealer&) = delete;

  // Once the program has ended: every entry asked for is written (or has failed), and what
  // became of it published.
  void Finish();

 private:
  struct Job {
    int64_t local_ms = 0;
    std::string kind;  // start, opened, sealed
    std::string file;  // the DOS path
    host::EventFields fields;
  };

  void OnEvent(const Event& event);
  void Ask(Job job);
  void Work();
  void Do(const Job& job);
  bool KeyReady(std::string& error);
  std::string HostPathOf(const std::string& dos_path) const;
  void Collect();

  pc::Machine& machine_;
  EventBus& bus_;
  const host::DriveMap drives_;
  const std::string folder_;
  SealSecretKey key_{};
  bool key_loaded_ = false;
  Job start_;  // the start of the run, journalled before its first recording
  bool start_told_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<Event> results_;
  bool busy_ = false;
  bool stopping_ = false;
  pc::EventQueue::EventId result_check_ = 0;
  std::thread worker_;
};

}  // namespace computer
