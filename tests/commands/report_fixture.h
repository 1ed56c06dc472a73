#pragma once
// Shared pieces of the report tests: private folders, a resource directory with page backgrounds,
// the arguments of one "generate_pdf" call, and a way to see the documents a call left behind.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands.h"

namespace ov::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (fs::temp_directory_path() / "ov-commands-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Points the process's temporary folder (TMPDIR) at a folder of the test while it lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& folder) {
    if (const char* old = ::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every "feedback_render.html" in the folders directly under `temp`.
inline std::vector<fs::path> documents_under(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.is_directory() && fs::exists(entry.path() / "feedback_render.html")) {
      found.push_back(entry.path() / "feedback_render.html");
    }
  }
  return found;
}

// The folders that calls made for their documents directly under `temp`.
inline std::vector<fs::path> report_folders_under(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.path().filename().string().starts_with("ostrel-vantyk-report-")) found.push_back(entry.path());
  }
  return found;
}

// The arguments of one call as the page sends them, in Dutch.
inline nlohmann::json report_args(const std::string& path, nlohmann::json items) {
  return {{"path", path},
          {"title", "Presentatie Feedback"},
          {"date", "13-12-2026"},
          {"duration", "3 min 12 sec"},
          {"feedbackItems", std::move(items)},
          {"dateLabel", "Datum"},
          {"durationLabel", "Duur van de video"},
          {"reflectionLabel", "Jouw Reflectie"}};
}

// The same texts as report_args, as the document takes them.
inline ReportTexts dutch_report() {
  ReportTexts r;
  r.title = "Presentatie Feedback";
  r.date = "13-12-2026";
  r.duration = "3 min 12 sec";
  r.date_label = "Datum";
  r.duration_label = "Duur van de video";
  r.reflection_label = "Jouw Reflectie";
  return r;
}

// The names of what a folder holds.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// One card as the results page builds it.
inline nlohmann::json dutch_item(const std::string& title, int grade, const std::string& reflection) {
  static const char* heads[] = {"Dit ging erg goed!", "Dit kan nog iets beter.", "Let op: dit is een verbeterpunt."};
  static const char* colours[] = {"groen", "geel", "rood"};
  return {{"title", title},
          {"content", std::string(heads[grade]) + "\n\nJouw Reflectie:\n" + reflection},
          {"color", colours[grade]}};
}

}  // namespace ov::testing
