// SPDX-License-Identifier: MIT
// viewer_make_recording SECONDS RECORDING RAW: writes a speech-like recording of that length and
// the samples it decodes to, raw, so rec2wav and sox can be timed on the same audio.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "bench/viewer_speech.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: viewer_make_recording SECONDS RECORDING RAW\n";
    return 2;
  }
  std::vector<uint8_t> file = viewer_bench::SpeechLikeRecording(std::atoi(argv[1]));
  common::DecodedRecording decoded = common::DecodeRecording(file);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::ofstream(argv[3], std::ios::binary)
      .write(reinterpret_cast<const char*>(decoded.samples.data()),
             std::streamsize(decoded.samples.size()));
  return 0;
}
