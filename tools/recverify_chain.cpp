// SPDX-License-Identifier: MIT
#include "tools/recverify_chain.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace tools {
namespace {

struct Line {
  size_t journal = 0;
  uint64_t number = 0;
  std::string_view text;
  bool ended = true;  // a line end follows it
  std::optional<computer::SealEntry> entry;
  std::string hash;
};

std::string DayOf(const std::string& journal_path) {
  size_t slash = journal_path.rfind('/');
  return journal_path.substr(slash + 1, 10);
}

void SplitLines(const std::string& text, size_t journal, std::vector<Line>& lines) {
  size_t start = 0;
  uint64_t number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    lines.push_back({journal,
                     ++number,
                     std::string_view(text).substr(start, end - start),
                     ended,
                     std::nullopt,
                     {}});
    start = end + 1;
  }
}

template <typename Work>
void OnThreads(size_t count, unsigned threads, const Work& work) {
  threads = std::max(1u, threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&work, count, t, threads] {
      for (size_t i = t; i < count; i += threads) work(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// Every entry's whole line is in the `prev` of the one after it, so where a journal's chain
// holds from its first line to its last, the last one's signature vouches for all of them: an
// Ed25519 check costs some fifty microseconds, a year holds hundreds of thousands of entries.
// A journal whose chain does not hold, or whose last signature fails, has every line checked,
// so that the report names each entry that is wrong.
void CheckLines(std::vector<Line>& lines, size_t journals, const computer::SealPublicKey& key,
                unsigned threads) {
  OnThreads(lines.size(), threads, [&lines](size_t i) {
    lines[i].entry = computer::ParseEntryLineUnchecked(lines[i].text);
    lines[i].hash = computer::Sha256Hex(lines[i].text);
  });
  std::vector<size_t> first(journals, lines.size()), last(journals, lines.size());
  std::vector<bool> whole(journals, true);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (first[line.journal] == lines.size()) first[line.journal] = i;
    last[line.journal] = i;
    bool linked = line.entry && line.ended &&
                  (i == 0 ? true : line.entry->Field("prev") == lines[i - 1].hash);
    if (!linked) whole[line.journal] = false;
  }
  std::vector<size_t> to_check;
  for (size_t j = 0; j < journals; ++j) {
    if (first[j] == lines.size()) continue;
    if (whole[j]) {
      to_check.push_back(last[j]);
    } else {
      for (size_t i = first[j]; i <= last[j]; ++i) to_check.push_back(i);
    }
  }
  OnThreads(to_check.size(), threads, [&lines, &to_check, &key](size_t k) {
    Line& line = lines[to_check[k]];
    if (line.entry) line.entry->signature_ok = computer::SignatureHolds(line.text, key);
  });
  for (size_t j = 0; j < journals; ++j) {
    if (first[j] == lines.size() || !whole[j]) continue;
    if (lines[last[j]].entry->signature_ok) {
      for (size_t i = first[j]; i < last[j]; ++i) lines[i].entry->signature_ok = true;
    } else {
      OnThreads(last[j] - first[j], threads, [&lines, &key, &first, j](size_t k) {
        Line& line = lines[first[j] + k];
        line.entry->signature_ok = computer::SignatureHolds(line.text, key);
      });
    }
  }
}

uint64_t NumberOf(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint64_t(c - '0');
  }
  return value;
}

class Chain {
 public:
  Chain(const std::vector<std::string>& journals, JournalState& state)
      : journals_(journals), state_(state) {}

  void Follow(const std::vector<Line>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) Step(lines, i);
    if (bad_) Bad(*bad_, true);
  }

 private:
  EntryPlace PlaceOf(const Line& line) const {
    return {DayOf(journals_[line.journal]), line.number, order_};
  }

  void Add(std::string kind, const Line& line, const std::string& detail, bool problem = true) {
    state_.findings.push_back({std::move(kind), journals_[line.journal],
                               "entry " + std::to_string(line.number) + ": " + detail, problem});
  }

  // A line that does not verify: torn by a crash when the next entry chains round it (the next
  // writer ended it and went on from the one before) or when it is the very last and has no
  // line end; edited otherwise. A torn last line is a problem still: nothing has written since,
  // and the entry it held (perhaps a seal) is lost.
  void Bad(const Line& line, bool last) {
    if (last && !line.ended) {
      Add("journal_torn", line, "the last entry was cut short (a crash while it was written)");
    } else if (!last && torn_) {
      // The recorder ended it and went on: a crash, not a hand; its recording speaks for itself.
      Add("journal_torn", line,
          "cut short by a crash while it was written; the entries after it chain round it", false);
    } else {
      Add("journal_edited", line, "does not verify (its signature or its form is broken)");
    }
    bad_ = nullptr;
  }

  void Step(const std::vector<Line>& lines, size_t i) {
    const Line& line = lines[i];
    bool good = line.entry && line.entry->signature_ok;
    if (!good) {
      if (bad_) Bad(*bad_, false);
      bad_ = &line;
      torn_ = false;
      return;
    }
    const std::string& prev = line.entry->Field("prev");
    if (bad_) {
      // An edited line leaves its successor chained to what it said before: the edit is the
      // finding, not a cut.
      torn_ = prev == chain_hash_;
      Bad(*bad_, false);
    } else if (prev != chain_hash_) {
      Cut(line);
    }
    chain_hash_ = line.hash;
    ++order_;
    ++state_.entries;
    Apply(line);
  }

  void Cut(const Line& line) {
    if (order_ == 0) {
      state_.findings.push_back({"chain_start", journals_[line.journal],
                                 "the chain begins after entries that are not in this folder "
                                 "(earlier journals kept elsewhere?)",
                                 false});
      return;
    }
    Add("journal_cut", line, "entries before it are missing (it chains to none that is here)");
  }

  void Apply(const Line& line) {
    const computer::SealEntry& entry = *line.entry;
    const std::string& path = entry.Field("path");
    if (entry.kind == "start") {
      ++state_.runs;
    } else if (entry.kind == "opened") {
      state_.opened[path] = {entry.Field("file"), PlaceOf(line), state_.runs};
    } else if (entry.kind == "sealed") {
      state_.opened.erase(path);
      state_.deleted.erase(path);
      state_.sealed[path] = {entry.Field("file"), path, NumberOf(entry.Field("bytes")),
                             entry.Field("sha256"), PlaceOf(line)};
    } else if (entry.kind == "deleted") {
      state_.deleted[path] = {entry.Field("reason"), entry.Field("rule"), PlaceOf(line)};
    }
  }

  const std::vector<std::string>& journals_;
  JournalState& state_;
  std::string chain_hash_ = computer::kSealGenesis;
  const Line* bad_ = nullptr;
  bool torn_ = false;
  uint64_t order_ = 0;
};

}  // namespace

JournalState ReadJournals(const std::string& folder, const computer::SealPublicKey& key,
                          unsigned threads) {
  JournalState state;
  std::vector<std::string> journals = computer::JournalFiles(folder);
  state.journals = journals.size();
  std::vector<std::string> texts(journals.size());
  std::vector<Line> lines;
  for (size_t j = 0; j < journals.size(); ++j) {
    std::ifstream in(journals[j], std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    texts[j] = all.str();
    if (!in) {
      state.findings.push_back({"journal_unreadable", journals[j], "cannot be read", true});
    }
  }
  for (size_t j = 0; j < journals.size(); ++j) SplitLines(texts[j], j, lines);
  CheckLines(lines, journals.size(), key, threads);
  Chain(journals, state).Follow(lines);
  return state;
}

}  // namespace tools
