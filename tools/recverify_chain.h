// SPDX-License-Identifier: MIT
// recverify's reading of the seal journals: every journal of the folder read once, every line's
// signature checked (on several threads: a year holds some hundreds of thousands of entries),
// the chain followed from the first day to the last, and what the entries say of each recording
// gathered by its host path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/computer/seal_journal.h"

namespace tools {

// A problem or a notice, one line of the report.
struct Finding {
  std::string kind;    // altered, missing, unsealed, open, unclosed, deleted, journal_edited,
                       // journal_cut, journal_torn, chain_start
  std::string path;    // the recording's host path, or the journal's
  std::string detail;  // what a reader needs to follow it up
  bool problem = true;
};

// Where an entry is: its journal's day and its line there.
struct EntryPlace {
  std::string day;  // "2026-12-22"
  uint64_t number = 0;
  uint64_t order = 0;  // its place in the whole chain
  std::string Text() const { return day + " entry " + std::to_string(number); }
};

struct SealedRecording {
  std::string file;  // the DOS path
  std::string path;
  uint64_t bytes = 0;
  std::string sha256;
  EntryPlace place;
};

struct OpenedRecording {
  std::string file;
  EntryPlace place;
  uint64_t run = 0;  // the recorder's run (count of start entries) that opened it
};

struct DeletedRecording {
  std::string reason, rule;
  EntryPlace place;
};

struct JournalState {
  size_t journals = 0;
  uint64_t entries = 0;
  uint64_t runs = 0;                              // start entries seen
  std::map<std::string, SealedRecording> sealed;  // the latest seal of each host path
  std::map<std::string, OpenedRecording> opened;  // opened and not sealed after
  std::map<std::string, DeletedRecording> deleted;
  std::vector<Finding> findings;
};

JournalState ReadJournals(const std::string& folder, const computer::SealPublicKey& key,
                          unsigned threads);

}  // namespace tools
