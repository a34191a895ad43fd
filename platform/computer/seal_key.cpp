// SPDX-License-Identifier: MIT
#include "platform/computer/seal_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace computer {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

std::string Trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  size_t end = text.find_last_not_of(" \t\r\n");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// Written to a file of its own and linked into its name: the name never shows half a key, and
// a key made meanwhile by another writer is never written over.
bool WriteNew(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  const std::string temporary = path + ".new" + std::to_string(getpid());
  int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (descriptor < 0) {
    error = temporary + ": " + ErrnoText();
    return false;
  }
  bool written = write(descriptor, text.data(), text.size()) == ssize_t(text.size()) &&
                 fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
  if (!written) error = temporary + ": " + ErrnoText();
  close(descriptor);
  bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
  if (written && !linked && errno != EEXIST) error = path + ": " + ErrnoText();
  unlink(temporary.c_str());
  return linked || (written && errno == EEXIST);
}

bool LoadSecret(const std::string& path, SealSecretKey& secret, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(st.st_mode & 0777));
    error = path + ": others may read it (mode " + octal + "); it must be 0600";
    return false;
  }
  std::string text;
  if (!ReadText(path, text)) {
    error = path + ": " + ErrnoText();
    return false;
  }
  if (!BytesOfHex(Trimmed(text), secret.data(), secret.size())) {
    error = path + ": not a seal key";
    return false;
  }
  return true;
}

}  // namespace

bool LoadOrMakeSealKey(const std::string& folder, SealSecretKey& secret, SealPublicKey& public_key,
                       std::string& error) {
  if (!SealCryptoReady()) {
    error = "the cryptographic library cannot start";
    return false;
  }
  std::error_code made_error;
  std::filesystem::create_directories(folder, made_error);
  const std::string key_path = folder + "/" + kSealKeyName;
  if (access(key_path.c_str(), F_OK) != 0) {
    SealSecretKey made{};
    SealPublicKey made_public{};
    crypto_sign_keypair(made_public.data(), made.data());
    std::string text = HexOf(made.data(), made.size()) + "\n";
    bool written = WriteNew(key_path, text, 0600, error);
    sodium_memzero(text.data(), text.size());
    sodium_memzero(made.data(), made.size());
    if (!written) return false;
  }
  if (!LoadSecret(key_path, secret, error)) return false;
  crypto_sign_ed25519_sk_to_pk(public_key.data(), secret.data());
  const std::string public_path = folder + "/" + kSealPublicKeyName;
  SealPublicKey kept{};
  std::string ignored;
  if (!LoadSealPublicKey(public_path, kept, ignored) || kept != public_key) {
    unlink(public_path.c_str());
    if (!WriteNew(public_path, HexOf(public_key.data(), public_key.size()) + "\n", 0644, error)) {
      return false;
    }
  }
  return true;
}

bool LoadSealPublicKey(const std::string& path, SealPublicKey& key, std::string& error) {
  std::string text;
  if (!ReadText(path, text)) {
    error = path + ": " + ErrnoText();
    return false;
  }
  if (!BytesOfHex(Trimmed(text), key.data(), key.size())) {
    error = path + ": not a seal public key";
    return false;
  }
  return true;
}

}  // namespace computer
