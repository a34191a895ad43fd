// SPDX-License-Identifier: MIT
// A sound card that can be pulled out in the middle of a call, for the tests: an ALSA PCM of the
// external kind (`type linefail`), 8 channels of 16-bit samples at 8000 Hz, unpaced as the file
// plugin is (its whole buffer is always waiting). Channel 1 carries 800 Hz at -20 dBFS from frame
// `tone_from` of each stream on, the other channels silence.
//
// The card is plugged in while the file `plug` exists, and an open fails with ENODEV while it
// does not. The number in that file is the frame of the stream after which the card is pulled
// out (-1: never): the card removes the file and the stream fails as `error` says, ENODEV or EIO
// from every read, or EPIPE, an overrun at every read however often it is recovered. With
// `storm N` an EPIPE storm lasts N overruns (N recoveries) and the stream then flows again, the
// card still in.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kChannels = 8;
constexpr unsigned kRateHz = 8000;
constexpr double kToneHz = 800;
constexpr double kToneAmplitude = 0.1;  // -20 dBFS

struct Card {
  snd_pcm_ioplug_t io{};
  std::string plug_path;
  int error = ENODEV;
  long storm_overruns = 0;  // 0: the storm lasts while the stream does
  long long tone_from = 0;
  long long fail_after = -1;
  long long frames = 0;  // delivered by this stream
  long stormed = 0;
  bool pulled = false;
  int pipe_fds[2] = {-1, -1};
};

Card& CardOf(snd_pcm_ioplug_t* io) { return *static_cast<Card*>(io->private_data); }

// Whether the card is plugged in, and when it will be pulled out.
bool ReadPlug(const std::string& path, long long& fail_after) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  if (std::fscanf(file, "%lld", &fail_after) != 1) fail_after = -1;
  std::fclose(file);
  return true;
}

bool Failing(Card& card) {
  if (!card.pulled && card.fail_after >= 0 && card.frames >= card.fail_after) {
    card.pulled = true;
    if (card.storm_overruns == 0) ::unlink(card.plug_path.c_str());
  }
  return card.pulled;
}

// ALSA's own choice of boundary for a buffer, unless the application set another.
snd_pcm_uframes_t DefaultBoundary(snd_pcm_uframes_t buffer) {
  snd_pcm_uframes_t boundary = buffer;
  while (boundary * 2 <= LONG_MAX - buffer) boundary *= 2;
  return boundary;
}

int Start(snd_pcm_ioplug_t*) { return 0; }
int Stop(snd_pcm_ioplug_t*) { return 0; }

// Each recovery from an overrun prepares the stream again; a short storm ends after its last.
int Prepare(snd_pcm_ioplug_t* io) {
  Card& card = CardOf(io);
  if (card.pulled && card.storm_overruns > 0 && ++card.stormed >= card.storm_overruns) {
    card.pulled = false;
    card.fail_after = -1;
  }
  return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  Card& card = CardOf(io);
  if (Failing(card) && card.error == EPIPE) return -EPIPE;
  return snd_pcm_sframes_t((io->appl_ptr + io->buffer_size) % DefaultBoundary(io->buffer_size));
}

int16_t* FrameAt(const snd_pcm_channel_area_t& area, snd_pcm_uframes_t frame) {
  return reinterpret_cast<int16_t*>(static_cast<char*>(area.addr) +
                                    (area.first + frame * area.step) / 8);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  Card& card = CardOf(io);
  if (Failing(card)) return -card.error;
  if (card.fail_after >= 0)
    size = std::min<snd_pcm_uframes_t>(size, snd_pcm_uframes_t(card.fail_after - card.frames));
  for (snd_pcm_uframes_t i = 0; i < size; ++i, ++card.frames) {
    const double seconds = double(card.frames) / kRateHz;
    const double tone =
        card.frames >= card.tone_from ? kToneAmplitude * std::sin(2 * M_PI * kToneHz * seconds) : 0;
    for (unsigned c = 0; c < kChannels; ++c)
      *FrameAt(areas[c], offset + i) = c == 0 ? int16_t(std::lround(tone * 32767)) : 0;
  }
  return snd_pcm_sframes_t(size);
}

int Close(snd_pcm_ioplug_t* io) {
  Card* card = &CardOf(io);
  ::close(card->pipe_fds[0]);
  ::close(card->pipe_fds[1]);
  delete card;
  return 0;
}

snd_pcm_ioplug_callback_t Callbacks() {
  snd_pcm_ioplug_callback_t callbacks{};
  callbacks.start = Start;
  callbacks.stop = Stop;
  callbacks.prepare = Prepare;
  callbacks.pointer = Pointer;
  callbacks.transfer = Transfer;
  callbacks.close = Close;
  return callbacks;
}
const snd_pcm_ioplug_callback_t kCallbacks = Callbacks();

int ReadSettings(snd_config_t* conf, Card& card) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* entry = snd_config_iterator_entry(i);
    const char* id = nullptr;
    const char* text = nullptr;
    long number = 0;
    if (snd_config_get_id(entry, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if (key == "plug" && snd_config_get_string(entry, &text) == 0) {
      card.plug_path = text;
    } else if (key == "error" && snd_config_get_string(entry, &text) == 0) {
      const std::string name = text;
      card.error = name == "EIO" ? EIO : name == "EPIPE" ? EPIPE : ENODEV;
    } else if (key == "tone_from" && snd_config_get_integer(entry, &number) == 0) {
      card.tone_from = number;
    } else if (key == "storm" && snd_config_get_integer(entry, &number) == 0) {
      card.storm_overruns = number;
    } else {
      return -EINVAL;
    }
  }
  return card.plug_path.empty() ? -EINVAL : 0;
}

int Constrain(snd_pcm_ioplug_t* io) {
  const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
  int code = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
  if (code >= 0) code = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
  if (code >= 0)
    code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, kChannels, kChannels);
  if (code >= 0)
    code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, kRateHz, kRateHz);
  if (code >= 0)
    code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 2 * kChannels * 256,
                                           2 * kChannels * kRateHz);
  if (code >= 0) code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
  return code;
}

int OpenCard(snd_pcm_t** pcmp, const char* name, snd_config_t* conf, snd_pcm_stream_t stream,
             int mode) {
  if (stream != SND_PCM_STREAM_CAPTURE) return -EINVAL;
  Card* card = new Card;
  int code = ReadSettings(conf, *card);
  if (code == 0 && !ReadPlug(card->plug_path, card->fail_after)) code = -ENODEV;
  // Always ready: the card is not paced.
  if (code == 0 && (::pipe(card->pipe_fds) < 0 || ::write(card->pipe_fds[1], "x", 1) != 1))
    code = -errno;
  if (code < 0) {
    if (card->pipe_fds[0] >= 0) ::close(card->pipe_fds[0]);
    if (card->pipe_fds[1] >= 0) ::close(card->pipe_fds[1]);
    delete card;
    return code;
  }
  card->io.version = SND_PCM_IOPLUG_VERSION;
  card->io.name = "a card that can be pulled out";
  card->io.callback = &kCallbacks;
  card->io.private_data = card;
  card->io.poll_fd = card->pipe_fds[0];
  card->io.poll_events = POLLIN;
  card->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  code = snd_pcm_ioplug_create(&card->io, name, stream, mode);
  if (code < 0) {
    Close(&card->io);
    return code;
  }
  code = Constrain(&card->io);
  if (code < 0) {
    snd_pcm_ioplug_delete(&card->io);
    return code;
  }
  *pcmp = card->io.pcm;
  return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(linefail) {
  (void)root;
  return OpenCard(pcmp, name, conf, stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(linefail);
}
