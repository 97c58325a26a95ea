// Shared by the file-list and fetching tests: an engine that reads a control file the
// test writes, records every report in the order things happen, and lets tests set the
// state a control file leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/update_engine.h"
#include "engine_test_support.h"
#include "scripted_ui.h"

namespace lf::test {

// Answers Yes/No questions from a queue (Yes once it is empty), and records the progress
// and busy windows too.
class AnsweringUi : public ScriptedUi {
 public:
  std::deque<bool> answers;
  bool AskYesNo(const std::string& text, bool confirmation) override {
    ScriptedUi::AskYesNo(text, confirmation);
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowProgressWindow(bool visible) override { shown.push_back(visible ? "progress: show" : "progress: hide"); }
  void ShowBusyWindow(const std::string& caption, const std::string& message) override {
    shown.push_back("busy: " + caption + "|" + message);
  }
  void HideBusyWindow() override { shown.push_back("busy: hide"); }
};

class ListsEngine : public TUpdateEngine {
 public:
  explicit ListsEngine(ScriptedUi& ui) : ui_(ui) {
    SetUserInterface(&ui);
    // Reports join what the user interface shows, so one list keeps the order of both.
    OnStatus = [this](TUpdateEngine&, const std::string& text, int status, int err) {
      ui_.shown.push_back("status: " + text + " (" + std::to_string(status) + "," + std::to_string(err) + ")");
    };
  }

  // Writes a control file and makes it the engine's local copy.
  void UseControlFile(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    controlFileName_ = path;
  }

  // What GetControlFile leaves behind.
  void SetAppClose(bool on) { appClose_ = on; }
  bool AppClose() const { return appClose_; }
  void SetAppComps(const std::string& comps) { appComps_ = comps; }
  void SetProgressWindow(bool on) { progressWindow_ = on; }

  using TUpdateEngine::ExecAndWait;

  // The reports only, in order.
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const auto& s : ui_.shown)
      if (s.rfind("status: ", 0) == 0) reports.push_back(s.substr(8));
    return reports;
  }

 private:
  ScriptedUi& ui_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Set(value.c_str());
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value : "");
#else
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Makes a folder the current folder for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

// Points the system's temp folder (WinTempDir) at a folder of the test.
class ScopedTempPath {
 public:
  explicit ScopedTempPath(const std::string& dir)
#ifdef _WIN32
      : tmp_("TMP", dir), temp_("TEMP", dir) {
  }
#else
      : tmpdir_("TMPDIR", dir) {
  }
#endif

 private:
#ifdef _WIN32
  ScopedEnv tmp_;
  ScopedEnv temp_;
#else
  ScopedEnv tmpdir_;
#endif
};

inline bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

}  // namespace lf::test
