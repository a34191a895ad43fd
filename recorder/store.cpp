// SPDX-License-Identifier: MIT
#include "recorder/private/store.h"

#include "platform/dos/dos.h"
#include "recorder/private/channels.h"

namespace linerec {
namespace {

// Past this many taken seconds in a row the directory has been filled by something other than
// the recorder; the first name is used as the DOS create call replaces it.
constexpr int kMaxNameSteps = 60;

// Drive number N from 1 up is the N-th letter: 1 = A:, 3 = C:.
constexpr char kLetterBeforeA = 'A' - 1;

bool NameTaken(const std::string& path) {
  dos::SearchRec search{};
  return dos::FindFirst(path, dos::kAttrAnyFile, search) == dos::kOk;
}

}  // namespace

std::string ChannelDirectory(int channel) {
  char drive = recording_drive_number == 0 ? 'C' : char(kLetterBeforeA + recording_drive_number);
  std::string directory;
  directory += drive;
  directory += ":\\";
  directory += common::ChannelDigit(channel);
  return directory;
}

std::string RecordingName(int channel, const ClockValues& moment) {
  return common::EncodeRecordingName(moment, channel);
}

std::string RecordingName(int channel) { return RecordingName(channel, clock_values); }

std::string FreeRecordingPath(int channel) {
  const std::string prefix = channel_table[channel].directory + "\\";
  std::string first = prefix + RecordingName(channel);
  ClockValues moment = clock_values;
  std::string path = first;
  for (int step = 0; step < kMaxNameSteps; ++step) {
    if (!NameTaken(path)) return path;
    moment = common::NextSecond(moment);
    path = prefix + RecordingName(channel, moment);
  }
  return first;
}

}  // namespace linerec
