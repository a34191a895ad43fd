// SPDX-License-Identifier: MIT
// Each export is written under a name of its own in the output folder and takes its real name
// only once it is complete and stored, so that a script which deletes the recordings that were
// exported never deletes one whose WAV file a full disk cut short. The exports are stored in
// batches: a wait for the disk per file made an export of 100,000 recordings take minutes.
#include "viewer/rec2wav.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/winfs/sys_utils.h"
#include "viewer/catalogue_entry.h"
#include "viewer/conversion.h"

namespace viewer {
namespace {

constexpr const char* kUsage = "usage: rec2wav [-l] [-o DIR] FILE...";
// Exports written and not yet stored, at most; so many files are open meanwhile.
constexpr size_t kBatchFiles = 256;

struct Command {
  bool list = false;
  std::string directory;  // as given, empty for the current directory
  std::vector<std::string> sources;
};

// One file to convert, with its paths both as the user wrote them (for messages) and in the
// file services' syntax.
struct Export {
  std::string given;
  std::string source;
  std::string target;
  std::string target_given;
};

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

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
  int32_t wav;
  std::string temporary;
};

// What each source of the run came to, in order. A written export's outcome is known once its
// batch is stored, and the messages of the batch wait for it, so that they keep their order.
struct Outcome {
  std::string given;
  std::string key;
  std::string failure;
};

struct Batch {
  std::vector<Pending> files;
  std::vector<Outcome> outcomes;
  std::set<std::string> pending_keys;
};

// Empty when the WAV file is written in full and waits in the batch, else why not.
std::string ExportOpenRecording(int32_t recording, const Export& job, Batch& batch) {
  std::string temporary;
  int32_t wav = winfs::FileCreateTemporary(job.target, temporary);
  if (wav <= 0) return "cannot create " + job.target_given + ": " + winfs::LastErrorMessage();
  std::string failure = FailureOf(ConvertOpenFiles(recording, wav), job);
  if (failure.empty()) {
    batch.files.push_back({job, wav, temporary});
    return failure;
  }
  CloseIfOpen(wav);
  winfs::DeleteFile(temporary);
  return failure;
}

// Empty when the stored export took its real name, else why not.
std::string Finish(Pending& file, bool stored, const std::string& reason) {
  std::string failure = stored ? std::string() : CannotWrite(file.job, reason);
  if (!CloseIfOpen(file.wav) && failure.empty()) {
    failure = CannotWrite(file.job, winfs::LastErrorMessage());
  }
  if (failure.empty() && !winfs::MoveFileReplacing(file.temporary, file.job.target)) {
    failure = CannotWrite(file.job, winfs::LastErrorMessage());
  }
  if (!failure.empty()) winfs::DeleteFile(file.temporary);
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
    if (outcome.failure.empty()) outcome.failure = Finish(*file++, stored, reason);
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

// The line the catalogue scan would make of `source`: channel from the extension, start from
// the name, end and size from the directory entry.
std::string CatalogueLineOf(const std::string& source) {
  std::string name = LastComponent(source);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 2 != name.size()) return {};
  char digit = name[dot + 1];
  if (digit < '1' || digit > '8') return {};
  std::optional<DateTime> start = RecordingStart(name);
  if (!start) return {};
  std::string line;
  winfs::ForEachMatch(
      source, winfs::faReadOnly | winfs::faHidden | winfs::faSysFile | winfs::faArchive,
      [&](const winfs::TSearchRec& entry) {
        line = CatalogueLine(digit - '0', *start, FromDosDateTime(uint32_t(entry.Time)), entry.Size,
                             winfs::ExpandFileName(source));
      });
  return line;
}

std::optional<Command> ParseCommand(const std::vector<std::string>& arguments) {
  Command command;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-l") {
      command.list = true;
    } else if (arguments[i] == "-o" && i + 1 < arguments.size()) {
      command.directory = arguments[++i];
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
  std::optional<Command> command = ParseCommand(arguments);
  if (!command) {
    errors << kUsage << "\n";
    return 2;
  }
  int result = 0;
  std::map<std::string, std::string> exported_from;
  Batch batch;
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
      std::string line = CatalogueLineOf(job.source);
      if (!line.empty()) output << line << "\n";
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
