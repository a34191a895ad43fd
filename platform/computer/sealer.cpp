// SPDX-License-Identifier: MIT
#include "platform/computer/sealer.h"

#include <cstdlib>

#include "platform/computer/seal_file_hash.h"
#include "platform/computer/seal_key.h"
#include "platform/host/host_path.h"
#include "platform/pc/machine.h"

namespace computer {
namespace {

std::vector<std::string> DosComponents(std::string_view dos_path) {
  std::vector<std::string> components;
  size_t at = 3;  // past "C:\"
  while (at <= dos_path.size()) {
    size_t end = dos_path.find('\\', at);
    if (end == std::string_view::npos) end = dos_path.size();
    if (end > at) components.emplace_back(dos_path.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

}  // namespace

Sealer::Sealer(pc::Machine& machine, EventBus& bus, host::DriveMap drives, std::string folder)
    : machine_(machine), bus_(bus), drives_(std::move(drives)), folder_(std::move(folder)) {
  bus_.Subscribe([this](const Event& event) { OnEvent(event); });
  worker_ = std::thread([this] { Work(); });
}

Sealer::~Sealer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  if (result_check_ != 0) machine_.Cancel(result_check_);
}

void Sealer::OnEvent(const Event& event) {
  const std::string& file = event.Field("file");
  if (event.name == "start") {
    start_ = Job{event.local_ms, "start", "", event.fields};
    start_told_ = false;
  } else if (event.name == "recording_opened") {
    // Told with the run's first recording, so that a program that records nothing (porttest)
    // never touches the seals.
    if (!start_told_) Ask(start_);
    start_told_ = true;
    Ask({event.local_ms,
         "opened",
         file,
         {{"line", event.Field("line")},
          {"time", event.Field("time")},
          {"host_time", event.Field("host_time")}}});
  } else if (event.name == "recording_closed") {
    Ask({event.local_ms,
         "sealed",
         file,
         {{"line", event.Field("line")}, {"duration", event.Field("duration")}}});
  }
}

void Sealer::Ask(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  if (result_check_ == 0) {
    result_check_ = machine_.Schedule(machine_.NowNs() + kResultCheckNs, [this](int64_t) {
      result_check_ = 0;
      Collect();
    });
  }
}

void Sealer::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    Do(job);
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

bool Sealer::KeyReady(std::string& error) {
  if (key_loaded_) return true;
  SealPublicKey public_key{};
  key_loaded_ = LoadOrMakeSealKey(folder_, key_, public_key, error);
  return key_loaded_;
}

std::string Sealer::HostPathOf(const std::string& dos_path) const {
  if (dos_path.size() < 3 || !drives_.Mapped(dos_path[0])) return "";
  host::Resolution found =
      host::ResolveIgnoringCase(drives_.Folder(dos_path[0]), DosComponents(dos_path));
  return found.exists ? SealedPath(found.host_path) : "";
}

// On the sealer's thread: nothing here touches the machine; events wait in `results_`.
void Sealer::Do(const Job& job) {
  host::EventFields fields;
  std::string error, sha256;
  uint64_t bytes = 0;
  bool done = KeyReady(error);
  if (done && !job.file.empty()) {
    std::string path = HostPathOf(job.file);
    fields = {{"file", job.file}, {"path", path}};
    if (path.empty()) {
      error = job.file + ": not found on the host";
      done = false;
    }
    if (done && job.kind == "sealed" && !Sha256OfFile(path, sha256, bytes, error)) {
      error = path + ": " + error;
      done = false;
    }
  }
  fields.insert(fields.end(), job.fields.begin(), job.fields.end());
  if (job.kind == "sealed") {
    fields.emplace_back("bytes", std::to_string(bytes));
    fields.emplace_back("sha256", sha256);
  }
  AppendedEntry appended;
  done = done && AppendSealEntry(folder_, job.local_ms, job.kind, fields, key_, appended, error);
  host::EventFields told;
  if (!job.file.empty()) told = {{"line", job.fields.front().second}, {"file", job.file}};
  std::string name;
  if (!done) {
    name = "seal_failed";
    told.emplace_back("reason", error);
  } else if (job.kind == "sealed") {
    name = "recording_sealed";
    told.insert(told.end(), {{"sha256", sha256},
                             {"journal", appended.journal},
                             {"entry", std::to_string(appended.number)}});
  }
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  results_.push_back(Event{0, std::move(name), std::move(told)});
}

void Sealer::Collect() {
  std::vector<Event> results;
  bool pending = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    results.swap(results_);
    pending = busy_ || !jobs_.empty();
  }
  int64_t local_ms = machine_.StartLocalSeconds() * 1000 + machine_.NowNs() / 1'000'000;
  for (Event& event : results) {
    event.local_ms = local_ms;
    bus_.Publish(std::move(event));
  }
  if (pending && result_check_ == 0) {
    result_check_ = machine_.Schedule(machine_.NowNs() + kResultCheckNs, [this](int64_t) {
      result_check_ = 0;
      Collect();
    });
  }
}

void Sealer::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }
  if (result_check_ != 0) machine_.Cancel(result_check_);
  result_check_ = 0;
  Collect();
}

}  // namespace computer
