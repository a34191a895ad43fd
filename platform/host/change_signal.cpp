// SPDX-License-Identifier: MIT
#include "platform/host/private/change_signal.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace host {

std::unique_ptr<ChangeSignal> ChangeSignal::Open(int events_fd) {
  io_uring_params params{};
  int ring_fd = int(syscall(__NR_io_uring_setup, 2, &params));
  if (ring_fd < 0) return nullptr;
  std::unique_ptr<ChangeSignal> signal(new ChangeSignal(events_fd, ring_fd));
  if (!signal->Map(params) || !signal->Arm()) return nullptr;
  return signal;
}

ChangeSignal::~ChangeSignal() {
  for (const Mapping* mapping : {&entries_, &completions_, &submissions_}) {
    if (mapping->at != MAP_FAILED && mapping->at != submissions_.at)
      munmap(mapping->at, mapping->size);
  }
  if (submissions_.at != MAP_FAILED) munmap(submissions_.at, submissions_.size);
  close(ring_fd_);  // ends the armed poll with the ring
}

bool ChangeSignal::MapPart(int ring_fd, uint64_t offset, size_t size, Mapping& mapping) {
  mapping.at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_fd,
                    off_t(offset));
  mapping.size = size;
  return mapping.at != MAP_FAILED;
}

bool ChangeSignal::Map(const io_uring_params& params) {
  params_ = params;
  size_t submissions = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  size_t completions = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  bool one_mapping = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
  if (one_mapping) submissions = completions = std::max(submissions, completions);
  if (!MapPart(ring_fd_, IORING_OFF_SQ_RING, submissions, submissions_)) return false;
  if (one_mapping) {
    completions_ = submissions_;
  } else if (!MapPart(ring_fd_, IORING_OFF_CQ_RING, completions, completions_)) {
    return false;
  }
  return MapPart(ring_fd_, IORING_OFF_SQES, params.sq_entries * sizeof(io_uring_sqe), entries_);
}

std::atomic_ref<unsigned> ChangeSignal::Word(const Mapping& mapping, uint32_t offset) {
  return std::atomic_ref<unsigned>(
      *reinterpret_cast<unsigned*>(static_cast<char*>(mapping.at) + offset));
}

bool ChangeSignal::Raised() const {
  return Word(completions_, params_.cq_off.tail).load(std::memory_order_acquire) !=
         Word(completions_, params_.cq_off.head).load(std::memory_order_relaxed);
}

void ChangeSignal::Take() {
  unsigned tail = Word(completions_, params_.cq_off.tail).load(std::memory_order_acquire);
  Word(completions_, params_.cq_off.head).store(tail, std::memory_order_release);
}

// One poll for the queue to become readable; if it already is, the word comes at once.
bool ChangeSignal::Arm() {
  std::atomic_ref<unsigned> tail_word = Word(submissions_, params_.sq_off.tail);
  unsigned tail = tail_word.load(std::memory_order_relaxed);
  unsigned mask = Word(submissions_, params_.sq_off.ring_mask).load(std::memory_order_relaxed);
  unsigned slot = tail & mask;
  auto& entry = static_cast<io_uring_sqe*>(entries_.at)[slot];
  std::memset(&entry, 0, sizeof entry);
  entry.opcode = IORING_OP_POLL_ADD;
  entry.fd = events_fd_;
  uint32_t events = POLLIN;
  // The kernel reads the 32 bits of events as two halves in little-endian order.
  if constexpr (std::endian::native == std::endian::big) events = (events << 16) | (events >> 16);
  entry.poll32_events = events;
  Word(submissions_, params_.sq_off.array + slot * sizeof(unsigned))
      .store(slot, std::memory_order_relaxed);
  tail_word.store(tail + 1, std::memory_order_release);
  return syscall(__NR_io_uring_enter, ring_fd_, 1, 0, 0, nullptr, 0) == 1;
}

}  // namespace host
