// A fresh temporary directory made the working directory for one test, so that
// REPORT.DAT is never shared between tests that ctest runs in parallel.
#ifndef TOOLBOX_TESTS_TEMP_DIRECTORY_H
#define TOOLBOX_TESTS_TEMP_DIRECTORY_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace testing_support {

class TempWorkingDirectory {
 public:
  // A name that no other folder has: create_directory fails on an existing one.
  TempWorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("mask_search_" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
    std::filesystem::current_path(path_);
  }
  ~TempWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempWorkingDirectory(const TempWorkingDirectory&) = delete;
  TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The system's reason when a folder is opened as a file to write.
#ifdef _WIN32
inline const std::string folder_open_reason = "Permission denied";
#else
inline const std::string folder_open_reason = "Is a directory";
#endif

inline bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace testing_support

#endif
