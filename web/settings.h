// SPDX-License-Identifier: MIT
// recweb's settings from the environment: RECWEB_LISTEN (127.0.0.1:8080; port 0 takes any free
// one), RECWEB_USERS, RECWEB_SESSION_IDLE (30m), RECWEB_AUDIT_LOG, RECWEB_BEGDIR (BegDir.Ini
// in the current directory, as the viewer finds it in its start directory).
#pragma once

#include <optional>
#include <string>

#include "web/web_server.h"

namespace web {

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string begdir_path = "BegDir.Ini";
  ServerConfig server;

  // Nothing, with one line naming the setting in `error`, for a malformed one.
  static std::optional<Settings> FromEnvironment(std::string& error);
};

}  // namespace web
