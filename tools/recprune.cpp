// SPDX-License-Identifier: MIT
#include "tools/recprune.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "common/recording_name.h"
#include "platform/host/dos_attributes.h"
#include "platform/host/dos_datetime.h"
#include "platform/host/event_line.h"

namespace tools {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

enum class Keep { kNo, kReadOnly, kNewest, kRecent };

struct Recording {
  std::string path;
  size_t drive = 0;   // index into the options' drives
  int line = 1;       // 1 to 8
  int64_t start = 0;  // local civil seconds
  host::FileFacts facts;
  Keep keep = Keep::kNo;
  bool chosen = false;
};

bool OlderFirst(const Recording* a, const Recording* b) {
  return std::tie(a->start, a->path) < std::tie(b->start, b->path);
}

const char* KeepReason(Keep keep) {
  switch (keep) {
    case Keep::kReadOnly:
      return "read_only";
    case Keep::kNewest:
      return "newest";
    case Keep::kRecent:
      return "recent";
    case Keep::kNo:
      break;
  }
  return "";
}

// Why a file must stay whatever its age, as far as the file itself says; nothing when it cannot
// be looked at (it has gone).
std::optional<Keep> ProtectionOf(const std::string& path, std::time_t host_now,
                                 host::FileFacts& facts) {
  std::optional<host::FileFacts> found = host::FactsOf(path);
  std::optional<uint8_t> attributes = host::DosAttributesOf(path);
  if (!found || !attributes) return std::nullopt;
  facts = *found;
  if (*attributes & host::kDosReadOnly) return Keep::kReadOnly;
  if (facts.modified > host_now - kPossiblyOpenSeconds) return Keep::kRecent;
  return Keep::kNo;
}

class Run {
 public:
  Run(const PruneOptions& options, const PruneHost& host, std::ostream& log, std::ostream& faults)
      : options_(options), host_(host), log_(log), faults_(faults) {}

  int Go();

 private:
  bool ScanDrive(size_t drive);
  bool ScanFolder(size_t drive, int line, const std::string& folder, bool descend);
  void AddIfRecording(size_t drive, int line, const std::string& path, const std::string& name);
  void ProtectNewestOfEachLine();
  void ChooseByAge();
  bool ChooseBySpace();
  void Delete(Recording& recording, const char* reason);
  void Event(const char* name, const Recording& recording, const char* reason);
  bool Fault(const std::string& line) {
    faults_ << "recprune: " << line << '\n';
    return false;
  }

  const PruneOptions& options_;
  const PruneHost& host_;
  std::ostream& log_;
  std::ostream& faults_;
  std::vector<Recording> recordings_;
  std::map<const Recording*, uint64_t> freed_;  // bytes given back, by the recording that went
  int status_ = 0;
};

int Run::Go() {
  if (options_.days == 0) return 0;
  bool readable = true;
  for (size_t drive = 0; drive < options_.drives.size(); ++drive)
    readable = ScanDrive(drive) && readable;
  if (!readable) return 1;
  ProtectNewestOfEachLine();
  ChooseByAge();
  if (options_.min_free_bytes > 0 && !ChooseBySpace()) return 1;
  return status_;
}

// A missing channel folder is a line that never recorded; anything else unreadable stops the
// run, since the newest recording of a line it hides could not be told.
bool Run::ScanDrive(size_t drive) {
  std::string error;
  if (!host::ListFolder(options_.drives[drive], error))
    return Fault(options_.drives[drive] + ": " + error);
  bool readable = true;
  for (int line = 1; line <= common::kChannels; ++line) {
    std::string folder = options_.drives[drive] + "/" + common::ChannelDigit(line - 1);
    readable = ScanFolder(drive, line, folder, true) && readable;
  }
  return readable;
}

// The line's recordings lie in its channel folder and in the folders one level below it, where
// an operator files them by date.
bool Run::ScanFolder(size_t drive, int line, const std::string& folder, bool descend) {
  std::string error;
  bool missing = false;
  auto entries = host::ListFolder(folder, error, &missing);
  if (!entries) return descend && missing ? true : Fault(folder + ": " + error);
  bool readable = true;
  for (const host::TreeEntry& entry : *entries) {
    const std::string path = folder + "/" + entry.name;
    if (entry.is_regular_file) AddIfRecording(drive, line, path, entry.name);
    if (entry.is_folder && descend) readable = ScanFolder(drive, line, path, false) && readable;
  }
  return readable;
}

// Only what the recorder writes for this line: a name it makes, with the line's digit.
void Run::AddIfRecording(size_t drive, int line, const std::string& path, const std::string& name) {
  std::optional<common::DecodedRecordingName> decoded = common::DecodeRecordingName(name);
  if (!decoded || decoded->channel + 1 != line) return;
  host::FileFacts facts;
  std::optional<Keep> keep = ProtectionOf(path, host_.host_now, facts);
  if (!keep) return;
  const common::RecordingTime& t = decoded->start;
  int64_t start = host::LocalSecondsFromCivil({t.year, t.month, t.day, t.hour, t.minute, t.second});
  recordings_.push_back({path, drive, line, start, facts, *keep});
}

void Run::ProtectNewestOfEachLine() {
  std::map<std::pair<size_t, int>, Recording*> newest;
  for (Recording& recording : recordings_) {
    Recording*& current = newest[{recording.drive, recording.line}];
    if (!current || OlderFirst(current, &recording)) current = &recording;
  }
  for (auto& [line, recording] : newest) {
    if (recording->keep == Keep::kNo) recording->keep = Keep::kNewest;
  }
}

void Run::ChooseByAge() {
  const int64_t cutoff = host_.local_now_seconds - int64_t(options_.days) * kSecondsPerDay;
  std::vector<Recording*> old;
  for (Recording& recording : recordings_) {
    if (recording.start < cutoff) old.push_back(&recording);
  }
  std::sort(old.begin(), old.end(), OlderFirst);
  for (Recording* recording : old) {
    if (recording->keep == Keep::kNo) {
      Delete(*recording, "age");
    } else {
      Event("recording_kept", *recording, KeepReason(recording->keep));
    }
  }
}

// Drives on one file system share its free space: the oldest of all of them go first. The
// space a deletion gives back is counted as the file's blocks rather than asked again, so that a
// dry run chooses what the real one deletes.
bool Run::ChooseBySpace() {
  struct Pool {
    uint64_t available = 0;
    std::string drive;
    std::vector<Recording*> candidates;
  };
  std::map<uint64_t, Pool> pools;
  std::vector<uint64_t> pool_of_drive;
  for (const std::string& drive : options_.drives) {
    std::string error;
    std::optional<host::FreeSpace> space = host_.free_space(drive, error);
    if (!space) return Fault(drive + ": free space unknown: " + std::move(error));
    pools[space->file_system] = {space->available_bytes, drive, {}};
    pool_of_drive.push_back(space->file_system);
  }
  for (Recording& recording : recordings_) {
    Pool& pool = pools[pool_of_drive[recording.drive]];
    if (recording.chosen) pool.available += freed_[&recording];
    if (!recording.chosen && recording.keep == Keep::kNo) pool.candidates.push_back(&recording);
  }
  for (auto& [file_system, pool] : pools) {
    std::sort(pool.candidates.begin(), pool.candidates.end(), OlderFirst);
    for (Recording* recording : pool.candidates) {
      if (pool.available >= options_.min_free_bytes) break;
      Delete(*recording, "space");
      pool.available += freed_[recording];
    }
    if (pool.available < options_.min_free_bytes) {
      log_ << host::EventLine(host_.local_now_seconds * 1000, "retention_short_of_space",
                              {{"drive", pool.drive},
                               {"free", std::to_string(pool.available)},
                               {"wanted", std::to_string(options_.min_free_bytes)}}) +
                  '\n';
    }
  }
  return true;
}

// The file is looked at once more just before it goes: it may have been written or protected
// since the drive was read.
void Run::Delete(Recording& recording, const char* reason) {
  recording.chosen = true;
  if (options_.dry_run) {
    freed_[&recording] = recording.facts.allocated_bytes;
    Event("recording_would_delete", recording, reason);
    return;
  }
  host::FileFacts facts;
  std::optional<Keep> keep = ProtectionOf(recording.path, host_.host_now, facts);
  if (!keep) return;  // someone else took it away
  if (*keep != Keep::kNo) {
    Event("recording_kept", recording, KeepReason(*keep));
    return;
  }
  std::string error;
  if (!host::RemoveFile(recording.path, error)) {
    status_ = 1;
    Fault(recording.path + ": not deleted: " + error);
    return;
  }
  freed_[&recording] = recording.facts.allocated_bytes;
  Event("recording_deleted", recording, reason);
}

void Run::Event(const char* name, const Recording& recording, const char* reason) {
  log_ << host::EventLine(host_.local_now_seconds * 1000, name,
                          {{"file", recording.path},
                           {"line", std::to_string(recording.line)},
                           {"start", host::EventTime(recording.start)},
                           {"bytes", std::to_string(recording.facts.size_bytes)},
                           {"reason", reason}}) +
              '\n';
}

}  // namespace

PruneHost ThisHost() {
  return {host::HostLocalSecondsNow(), std::time(nullptr), host::FreeSpaceOf};
}

int Prune(const PruneOptions& options, const PruneHost& host, std::ostream& log,
          std::ostream& faults) {
  return Run(options, host, log, faults).Go();
}

}  // namespace tools
