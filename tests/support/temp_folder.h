// SPDX-License-Identifier: MIT
// A fresh folder of its own for one test or one benchmark run, under $TMPDIR (or /tmp), removed
// with everything in it. Its name comes from mkdtemp, so runs side by side never share one.
#pragma once

#include <string>

namespace test_support {

class TempFolder {
 public:
  // Throws std::runtime_error when no folder can be made: a test must not fall back on "/".
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Makes a file (and its folders) holding `content`; returns its path.
  std::string Write(const std::string& relative, const std::string& content = "") const;

  // Leaves the folder in place when the object goes, for whoever wants to look at it afterwards.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace test_support
