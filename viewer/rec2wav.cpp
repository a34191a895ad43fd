// SPDX-License-Identifier: MIT
// Each export is written under a name of its own in the output folder and takes its real name
// only once it is complete and stored, so that a script which deletes the recordings that were
// exported never deletes one whose WAV file a full disk cut short. The exports are stored in
// batches: a wait for the disk per file made an export of 100,000 recordings take minutes.
//
// Those unfinished exports are hidden files of the run's own. A run stopped by SIGINT, SIGTERM
// or SIGHUP removes its own before it ends; one that had no chance (killed, the machine down)
// leaves them to the next run into the folder, which tells them from a live run's by the lock
// that every run holds there while it may have any.
#include "viewer/rec2wav.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "platform/host/host_tree.h"
#include "platform/winfs/sys_utils.h"
#include "viewer/catalogue_scan.h"
#include "viewer/conversion.h"

namespace viewer {
namespace {

constexpr const char* kUsage = "usage: rec2wav [-l] [-o DIR] FILE...";
// Exports written and not yet stored, at most; so many files are open meanwhile.
constexpr size_t kBatchFiles = 256;
// The run's files under names of their own at any one time: a batch, the export being written
// and the run's lock.
constexpr size_t kOwnFiles = kBatchFiles + 2;
// Another run holds this run's lock only while it removes the few files a stopped run of the
// same process number left; a holder for longer is a live process of that number elsewhere
// (another PID namespace sharing the folder).
constexpr int kLockAttempts = 100;
constexpr std::chrono::milliseconds kLockRetry{10};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopSignalCount = std::size(kStopSignals);

std::string HostReason(int host_errno) { return std::generic_category().message(host_errno); }

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The run's own files where a signal handler can reach them: it may neither allocate nor lock,
// so every file has a slot of its own, filled before the file can be there. They are all in
// the output folder, and so are named within it.
class RemovalList {
 public:
  RemovalList() : names_(kOwnFiles * kSlotBytes, '\0') {
    for (size_t slot = kOwnFiles; slot-- > 0;) free_.push_back(slot);
  }
  RemovalList(const RemovalList&) = delete;
  RemovalList& operator=(const RemovalList&) = delete;

  // Before the first file is added, and once the last has gone.
  void SetFolder(int folder_fd) { folder_fd_ = folder_fd; }
  // With the stopping signals held. Nothing without a folder, or for a name longer than the
  // host allows, which it cannot have made either.
  std::optional<size_t> Add(const std::string& name) {
    if (folder_fd_ < 0 || free_.empty() || name.empty() || name.size() >= kSlotBytes) {
      return std::nullopt;
    }
    const size_t slot = free_.back();
    free_.pop_back();
    std::memcpy(&names_[slot * kSlotBytes], name.c_str(), name.size() + 1);
    used_[slot] = 1;
    return slot;
  }
  // Once the file has its real name or is gone: a handler that comes between finds no file.
  void Drop(std::optional<size_t> slot) {
    if (!slot) return;
    used_[*slot] = 0;
    free_.push_back(*slot);
  }
  // Async-signal-safe.
  void UnlinkAll() const {
    for (size_t slot = 0; slot < kOwnFiles; ++slot) {
      if (used_[slot]) unlinkat(folder_fd_, &names_[slot * kSlotBytes], 0);
    }
  }

 private:
  static constexpr size_t kSlotBytes = NAME_MAX + 1;
  std::vector<char> names_;
  volatile sig_atomic_t used_[kOwnFiles] = {};
  volatile int folder_fd_ = -1;
  std::vector<size_t> free_;
};

// The list of the run in progress, for the handler (a signal knows no other way in).
const RemovalList* volatile removal_list_of_run = nullptr;

// The action was reset to the default on entry, so the signal raised again ends the process
// once the handler returns, and the exit status tells the signal.
void RemoveOwnFilesAndStop(int signal_number) {
  if (const RemovalList* list = removal_list_of_run) list->UnlinkAll();
  raise(signal_number);
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

// While it lives the stopping signals wait, so that a handler never misses a file that was
// made but is not yet in the list.
class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t stop = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &stop, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// For as long as the run lasts. A signal that the program was started with ignored (nohup, the
// SIGINT of a background job) stays ignored: whoever started it so wants the run to go on.
class StopSignalHandlers {
 public:
  explicit StopSignalHandlers(const RemovalList& list) {
    removal_list_of_run = &list;
    struct sigaction action {};
    action.sa_handler = RemoveOwnFilesAndStop;
    action.sa_mask = StopSignalSet();
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < kStopSignalCount; ++i) {
      sigaction(kStopSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
  }
  ~StopSignalHandlers() {
    for (size_t i = 0; i < kStopSignalCount; ++i) {
      sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    removal_list_of_run = nullptr;
  }
  StopSignalHandlers(const StopSignalHandlers&) = delete;
  StopSignalHandlers& operator=(const StopSignalHandlers&) = delete;

 private:
  struct sigaction previous_[kStopSignalCount] {};
};

bool IsLowerHex(const std::string& text) {
  return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
  });
}

// The file services name a file of their own ".NAME.PROCESS-SERIAL", both numbers in hex; an
// unfinished export of rec2wav's is one for a NAME that ends in ".wav" (the viewer's own
// temporary, "$$$.Wav", is not).
std::optional<unsigned long> ProcessOfUnfinishedExport(const std::string& name) {
  const size_t dash = name.rfind('-');
  if (name.empty() || name[0] != '.' || dash == std::string::npos) return std::nullopt;
  const size_t dot = name.rfind('.', dash);
  if (dot < 6 || name.compare(dot - 4, 4, ".wav") != 0) return std::nullopt;
  const std::string process = name.substr(dot + 1, dash - dot - 1);
  if (!IsLowerHex(process) || !IsLowerHex(name.substr(dash + 1))) return std::nullopt;
  return std::stoul(process, nullptr, 16);
}

constexpr const char* kLockPrefix = ".rec2wav.";
constexpr const char* kLockSuffix = ".lock";

std::string RunLockName(unsigned long process) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%lx%s", kLockPrefix, process, kLockSuffix);
  return name;
}

// A lock file with no unfinished exports beside it: its run was killed between two batches.
std::optional<unsigned long> ProcessOfRunLock(const std::string& name) {
  const size_t prefix = std::strlen(kLockPrefix);
  const size_t suffix = std::strlen(kLockSuffix);
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kLockPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kLockSuffix) != 0) {
    return std::nullopt;
  }
  const std::string process = name.substr(prefix, name.size() - prefix - suffix);
  if (!IsLowerHex(process)) return std::nullopt;
  return std::stoul(process, nullptr, 16);
}

// The lock file `name` of the folder, held: its descriptor; or -1, errno EWOULDBLOCK where a
// live run holds it, else the host's reason. A run that removes a stopped run's lock file does
// so while it holds it, so a lock is good only while the name still leads to the file locked.
int TryLock(int folder_fd, const std::string& name) {
  const int fd = openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 &&
        fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return fd;
    }
    errno = EWOULDBLOCK;
  }
  const int reason = errno;
  close(fd);
  errno = reason;
  return -1;
}

struct Command {
  bool list = false;
  std::string directory;  // as given, empty for the current directory
  std::vector<std::string> sources;
};

// The folder the exports go to, for the run: open, the run's lock in it held, and the
// unfinished exports that stopped runs left there removed.
class ExportFolder {
 public:
  ExportFolder(const Command& command, RemovalList& removals, std::ostream& errors);
  ~ExportFolder();
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

  // Why nothing can be made in the folder, in the host's words; empty while something can.
  // The file services find no folder where the host finds a file or a loop of links.
  std::string Fault() const;

 private:
  void Lock(std::ostream& errors);
  void RemoveLeftOvers(std::ostream& errors);
  void RemoveLeftOversOf(unsigned long process, const std::vector<std::string>& names,
                         std::ostream& errors);

  RemovalList& removals_;
  std::string shown_;  // as given, with its separator: "out/", or empty
  std::string host_path_;
  int fd_ = -1;
  std::string lock_name_;
  int lock_fd_ = -1;
  std::optional<size_t> lock_slot_;
};

ExportFolder::ExportFolder(const Command& command, RemovalList& removals, std::ostream& errors)
    : removals_(removals), shown_(command.directory) {
  if (!shown_.empty() && shown_.back() != '/') shown_ += '/';
  const std::string directory =
      command.directory.empty() ? std::string(".") : WindowsPathOfArgument(command.directory);
  std::optional<host::Resolution> found =
      winfs::Selected().Resolve(winfs::ExpandFileName(directory));
  if (!found) return;
  host_path_ = found->host_path;
  fd_ = open(host_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  removals_.SetFolder(fd_);
  Lock(errors);
  RemoveLeftOvers(errors);
}

ExportFolder::~ExportFolder() {
  if (lock_fd_ >= 0) {
    unlinkat(fd_, lock_name_.c_str(), 0);
    removals_.Drop(lock_slot_);
    close(lock_fd_);
  }
  removals_.SetFolder(-1);
  if (fd_ >= 0) close(fd_);
}

std::string ExportFolder::Fault() const {
  if (host_path_.empty()) return {};
  const int fd = open(host_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostReason(errno);
  close(fd);
  return {};
}

void ExportFolder::Lock(std::ostream& errors) {
  lock_name_ = RunLockName(static_cast<unsigned long>(getpid()));
  int reason = 0;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    {
      HeldSignals held;
      lock_fd_ = TryLock(fd_, lock_name_);
      reason = errno;
      if (lock_fd_ >= 0) lock_slot_ = removals_.Add(lock_name_);
    }
    if (lock_fd_ >= 0 || reason != EWOULDBLOCK) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  if (lock_fd_ >= 0) return;
  errors << "rec2wav: cannot lock " << shown_ << lock_name_ << ": " << HostReason(reason)
         << "; another run into the folder may take this run's unfinished exports for those of "
            "a stopped run\n";
}

void ExportFolder::RemoveLeftOvers(std::ostream& errors) {
  std::string error;
  std::optional<std::vector<host::TreeEntry>> entries = host::ListFolder(host_path_, error);
  if (!entries) {
    errors << "rec2wav: cannot look for unfinished exports of stopped runs in "
           << (shown_.empty() ? std::string(".") : shown_) << ": " << error << "\n";
    return;
  }
  std::map<unsigned long, std::vector<std::string>> by_process;
  for (const host::TreeEntry& entry : *entries) {
    if (!entry.is_regular_file) continue;
    if (std::optional<unsigned long> process = ProcessOfUnfinishedExport(entry.name)) {
      by_process[*process].push_back(entry.name);
    } else if (std::optional<unsigned long> locked = ProcessOfRunLock(entry.name)) {
      by_process[*locked];
    }
  }
  for (const auto& [process, names] : by_process) RemoveLeftOversOf(process, names, errors);
}

// A run whose lock nobody holds has ended; its lock file goes with its files, as it would have
// gone at the run's own end.
void ExportFolder::RemoveLeftOversOf(unsigned long process, const std::vector<std::string>& names,
                                     std::ostream& errors) {
  const std::string lock_name = RunLockName(process);
  const int lock_fd = TryLock(fd_, lock_name);
  if (lock_fd < 0) return;
  for (const std::string& name : names) {
    if (unlinkat(fd_, name.c_str(), 0) == 0) {
      errors << "rec2wav: removed " << shown_ << name
             << ", an unfinished export of a run that was stopped\n";
    } else {
      errors << "rec2wav: cannot remove " << shown_ << name
             << ", an unfinished export of a run that was stopped: " << HostReason(errno) << "\n";
    }
  }
  unlinkat(fd_, lock_name.c_str(), 0);
  close(lock_fd);
}

// One file to convert, with its paths both as the user wrote them (for messages) and in the
// file services' syntax.
struct Export {
  std::string given;
  std::string source;
  std::string target;
  std::string target_given;
};

std::string CannotWrite(const Export& job, const std::string& reason) {
  return "cannot write " + job.target_given + ": " + reason;
}

std::string FailureOf(const ConversionResult& result, const Export& job) {
  switch (result.fault) {
    case ConversionFault::kNone:
      break;
    case ConversionFault::kRead:
      return "cannot read: " + result.reason;
    case ConversionFault::kWrite:
      return CannotWrite(job, result.reason);
    case ConversionFault::kTooLarge:
      return "its WAV file would pass 4 GiB, which a WAV header cannot describe";
  }
  if (result.kind == kKindUndecodable) return "a recording of kind 7, which has no decoder";
  return {};
}

// An export written in full under its temporary name, its file still open, waiting to be stored.
struct Pending {
  Export job;
  int32_t wav = -1;
  std::string temporary;
  std::optional<size_t> slot;  // in the removal list
};

// What each source of the run came to, in order. A written export's outcome is known once its
// batch is stored, and the messages of the batch wait for it, so that they keep their order.
struct Outcome {
  std::string given;
  std::string key;
  std::string failure;
};

struct Batch {
  RemovalList& removals;
  const ExportFolder& folder;
  std::vector<Pending> files;
  std::vector<Outcome> outcomes;
  std::set<std::string> pending_keys;
};

void Discard(Pending& file, RemovalList& removals) {
  winfs::DeleteFile(file.temporary);
  removals.Drop(file.slot);
}

// Empty when the WAV file is written in full and waits in the batch, else why not.
std::string ExportOpenRecording(int32_t recording, const Export& job, Batch& batch) {
  Pending file{job, -1, {}, {}};
  {
    HeldSignals held;
    file.wav = winfs::FileCreateTemporary(job.target, file.temporary);
    if (file.wav > 0) file.slot = batch.removals.Add(LastComponent(file.temporary));
  }
  if (file.wav <= 0) {
    std::string reason =
        winfs::GetLastError() == winfs::kErrorPathNotFound ? batch.folder.Fault() : "";
    if (reason.empty()) reason = winfs::LastErrorMessage();
    return "cannot create " + job.target_given + ": " + reason;
  }
  std::string failure = FailureOf(ConvertOpenFiles(recording, file.wav), job);
  if (failure.empty()) {
    batch.files.push_back(std::move(file));
    return failure;
  }
  CloseIfOpen(file.wav);
  Discard(file, batch.removals);
  return failure;
}

// Empty when the stored export took its real name, else why not.
std::string Finish(Pending& file, bool stored, const std::string& reason, RemovalList& removals) {
  std::string failure = stored ? std::string() : CannotWrite(file.job, reason);
  if (!CloseIfOpen(file.wav) && failure.empty()) {
    failure = CannotWrite(file.job, winfs::LastErrorMessage());
  }
  if (failure.empty() && !winfs::MoveFileReplacing(file.temporary, file.job.target)) {
    failure = CannotWrite(file.job, winfs::LastErrorMessage());
  }
  if (failure.empty()) {
    removals.Drop(file.slot);
  } else {
    Discard(file, removals);
  }
  return failure;
}

// One flush stores the whole batch, through the file opened first: the host reports to it
// every write-back failure of the volume since, which then fails each file of the batch.
void StoreBatch(Batch& batch) {
  if (batch.files.empty()) return;
  const bool stored = winfs::FileFlushVolume(batch.files.front().wav);
  const std::string reason = stored ? std::string() : winfs::LastErrorMessage();
  auto file = batch.files.begin();
  for (Outcome& outcome : batch.outcomes) {
    if (outcome.failure.empty()) outcome.failure = Finish(*file++, stored, reason, batch.removals);
  }
  batch.files.clear();
  batch.pending_keys.clear();
}

// Empty when the file was converted and waits in the batch, else why not. A pipe or a device
// has no size to put in the header and may never end.
std::string ConvertOne(const Export& job, Batch& batch) {
  int32_t recording = winfs::FileOpen(job.source, winfs::fmOpenRead | winfs::fmShareDenyNone);
  if (recording <= 0) return "cannot open: " + winfs::LastErrorMessage();
  std::string failure = (winfs::GetFileType(recording) == winfs::kFileTypeDisk)
                            ? ExportOpenRecording(recording, job, batch)
                            : "not a regular file";
  CloseIfOpen(recording);
  return failure;
}

// Empty `refusal` with no command: the usage says what is wrong.
std::optional<Command> ParseCommand(const std::vector<std::string>& arguments,
                                    std::string& refusal) {
  Command command;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-l") {
      command.list = true;
    } else if (arguments[i] == "-o" && i + 1 < arguments.size()) {
      command.directory = arguments[++i];
      // An empty name is no folder, though a path built from it would be the current one.
      if (command.directory.empty()) {
        refusal = "-o names no folder (for the current one, give -o .)";
        return std::nullopt;
      }
    } else if (arguments[i] == "-o" || (arguments[i].size() > 1 && arguments[i][0] == '-')) {
      return std::nullopt;
    } else {
      command.sources.push_back(arguments[i]);
    }
  }
  if (command.sources.empty()) return std::nullopt;
  return command;
}

Export ExportOf(const Command& command, const std::string& given) {
  Export job{given, WindowsPathOfArgument(given), {}, {}};
  std::string name = LastComponent(job.source) + ".wav";
  std::string directory = WindowsPathOfArgument(command.directory);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  job.target = directory + name;
  job.target_given = command.directory;
  if (!command.directory.empty() && command.directory.back() != '/') job.target_given += '/';
  job.target_given += name;
  return job;
}

// The file services find names ignoring case, so X.1 and x.1 would make one export.
std::string SameFileKey(const std::string& target) {
  std::string key = winfs::ExpandFileName(target);
  for (char& ch : key) ch = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
  return key;
}

}  // namespace

std::string WindowsPathOfArgument(const std::string& argument) {
  std::string path = argument;
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!path.empty() && path[0] == '\\') path = "Z:" + path;
  return path;
}

int Rec2Wav(const std::vector<std::string>& arguments, std::ostream& errors) {
  std::ostream nowhere(nullptr);
  return Rec2Wav(arguments, nowhere, errors);
}

// Two recordings of one name from different folders would make one export; the second would
// silently replace the first, so the first one stays and the second is refused.
int Rec2Wav(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& errors) {
  std::string refusal;
  std::optional<Command> command = ParseCommand(arguments, refusal);
  if (!command) {
    if (!refusal.empty()) errors << "rec2wav: " << refusal << "\n";
    errors << kUsage << "\n";
    return 2;
  }
  RemovalList removals;
  StopSignalHandlers stop_signals(removals);
  ExportFolder folder(*command, removals, errors);
  int result = 0;
  std::map<std::string, std::string> exported_from;
  Batch batch{removals, folder, {}, {}, {}};
  auto settle = [&] {
    StoreBatch(batch);
    for (const Outcome& outcome : batch.outcomes) {
      if (outcome.failure.empty()) {
        exported_from.emplace(outcome.key, outcome.given);
        continue;
      }
      errors << "rec2wav: " << outcome.given << ": " << outcome.failure << "\n";
      result = 1;
    }
    batch.outcomes.clear();
  };
  for (const std::string& given : command->sources) {
    Export job = ExportOf(*command, given);
    if (command->list) {
      std::optional<std::string> line = ScannedLineOf(job.source);
      if (line) output << *line << "\n";
    }
    std::string key = SameFileKey(job.target);
    // Whether an earlier export of the name succeeded is known once it is stored.
    if (batch.pending_keys.count(key)) settle();
    auto earlier = exported_from.find(key);
    std::string failure =
        earlier != exported_from.end()
            ? job.target_given + " was already exported from " + earlier->second + "; not replaced"
            : ConvertOne(job, batch);
    if (failure.empty()) batch.pending_keys.insert(key);
    batch.outcomes.push_back({given, key, failure});
    if (batch.files.size() >= kBatchFiles) settle();
  }
  settle();
  return result;
}

}  // namespace viewer
