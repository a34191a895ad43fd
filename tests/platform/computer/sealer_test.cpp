// SPDX-License-Identifier: MIT
// The recorder's seal on the emulated PC: every closed recording's SHA-256 in the day's
// journal and in a recording_sealed event; a journal that cannot be written is a seal_failed
// event and one alarm, and the recording goes on.
#include "platform/computer/sealer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/computer/seal_file_hash.h"
#include "platform/computer/seal_journal.h"
#include "platform/computer/seal_key.h"
#include "tests/support/recorder_world.h"

namespace computer {
namespace {

struct SealedRun {
  recorder_test::World world;
  std::string seals = world.TempPath() + "/seals";
  std::vector<Event> events;

  SealedRun() {
    world.SetEnvironment("LINEREC_SEAL_DIR", seals);
    world.BoxScript(
        "1 1 4 noise:1\n"
        "1.5 3 3 tone:440\n"
        "2 2 5 noise:2\n"
        "9 1 2 noise:3\n");
  }

  void Run() {
    world.Computer().Events().Subscribe([this](const Event& event) { events.push_back(event); });
    world.RunAndExitAt(20);
  }

  std::vector<const Event*> Named(const std::string& name) const {
    std::vector<const Event*> named;
    for (const Event& event : events) {
      if (event.name == name) named.push_back(&event);
    }
    return named;
  }
};

TEST(Sealer, EveryClosedRecordingIsSealedWithItsHashInTheJournalAndTheLog) {
  SealedRun run;
  run.Run();
  std::vector<const Event*> closed = run.Named("recording_closed");
  std::vector<const Event*> sealed = run.Named("recording_sealed");
  ASSERT_EQ(closed.size(), 4u);
  ASSERT_EQ(sealed.size(), 4u);
  EXPECT_TRUE(run.Named("seal_failed").empty());
  // Every seal is told before the end, so the log's last word on a recording comes first.
  EXPECT_EQ(run.events.back().name, "end");

  SealPublicKey key{};
  std::string error;
  ASSERT_TRUE(LoadSealPublicKey(run.seals + "/" + kSealPublicKeyName, key, error)) << error;
  std::vector<std::string> journals = JournalFiles(run.seals);
  ASSERT_EQ(journals, std::vector<std::string>{run.seals + "/2005-03-07.seal"});
  std::map<std::string, SealEntry> by_file;
  std::vector<std::string> kinds;
  std::ifstream in(journals[0]);
  for (std::string line; std::getline(in, line);) {
    std::optional<SealEntry> entry = ParseEntryLine(line, key);
    ASSERT_TRUE(entry && entry->signature_ok) << line;
    kinds.push_back(entry->kind);
    if (entry->kind == "sealed") by_file[entry->Field("file")] = *entry;
  }
  EXPECT_EQ(kinds.front(), "start");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "opened"), 4);

  for (const Event* event : sealed) {
    const std::string& file = event->Field("file");
    ASSERT_TRUE(by_file.count(file)) << file;
    const SealEntry& entry = by_file[file];
    std::string hex;
    uint64_t bytes = 0;
    ASSERT_TRUE(Sha256OfFile(entry.Field("path"), hex, bytes, error)) << error;
    EXPECT_EQ(event->Field("sha256"), hex);
    EXPECT_EQ(entry.Field("sha256"), hex);
    EXPECT_EQ(entry.Field("bytes"), std::to_string(bytes));
    EXPECT_EQ(entry.Field("path").rfind(std::filesystem::canonical(run.world.Folder('C')), 0), 0u);
    EXPECT_EQ(event->Field("journal"), journals[0]);
    auto closing = std::find_if(closed.begin(), closed.end(),
                                [&file](const Event* c) { return c->Field("file") == file; });
    ASSERT_NE(closing, closed.end());
    EXPECT_EQ(entry.Field("bytes"), (*closing)->Field("bytes"));
    EXPECT_LE((*closing)->local_ms, event->local_ms);
  }
}

// A folder in the journal's place: every entry fails, the recordings are made all the same,
// and the alarm is raised once.
TEST(Sealer, JournalThatCannotBeWrittenIsSaidAndRaisedOnceAndRecordingGoesOn) {
  SealedRun run;
  std::filesystem::create_directories(run.seals + "/2005-03-07.seal");
  run.Run();
  EXPECT_EQ(run.Named("recording_closed").size(), 4u);
  EXPECT_TRUE(run.Named("recording_sealed").empty());
  std::vector<const Event*> failed = run.Named("seal_failed");
  ASSERT_GE(failed.size(), 4u);
  EXPECT_NE(failed[0]->Field("reason").find("2005-03-07.seal"), std::string::npos);
  int alarms = 0;
  for (const Event* alarm : run.Named("alarm")) alarms += alarm->Field("kind") == "seal_failed";
  EXPECT_EQ(alarms, 1);
  size_t recordings = 0;
  for (int channel = 0; channel < 8; ++channel) recordings += run.world.Recordings(channel).size();
  EXPECT_EQ(recordings, 4u);
}

}  // namespace
}  // namespace computer
