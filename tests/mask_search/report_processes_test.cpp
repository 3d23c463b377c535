// Several processes appending to one REPORT.DAT at once on Windows: each
// runs report_writer, which lies beside this program. They start together
// and must end within a deadline.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mask_search/report_writers.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;

std::filesystem::path writer_program() {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(length);
  return std::filesystem::path(self).parent_path() / "report_writer.exe";
}

TEST(ConcurrentReports, FourProcessesInterleaveOnlyBetweenLevels) {
  TempWorkingDirectory directory;
  constexpr int writers = 4;
  const std::filesystem::path program = writer_program();
  ASSERT_TRUE(std::filesystem::exists(program)) << program.string();

  // Made suspended, so that all start at once.
  std::vector<PROCESS_INFORMATION> children;
  for (int w = 0; w < writers; ++w) {
    std::wstring command = L"\"" + program.wstring() + L"\" " + std::to_wstring(w);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_NE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &child),
              0)
        << "writer " << w << ": error " << GetLastError();
    children.push_back(child);
  }
  std::vector<HANDLE> processes;
  for (const PROCESS_INFORMATION& child : children) {
    ResumeThread(child.hThread);
    processes.push_back(child.hProcess);
  }
  const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), TRUE, 120'000);
  EXPECT_NE(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "the writers did not end within 120 s";
  for (const PROCESS_INFORMATION& child : children) {
    if (waited == WAIT_TIMEOUT) TerminateProcess(child.hProcess, 2);
    WaitForSingleObject(child.hProcess, 10'000);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }

  const std::string text = read_file("REPORT.DAT");
  EXPECT_EQ(check_concurrent_reports(text, writers), "");
  // Four sequential runs of the writers leave the same text, levels apart.
  std::size_t expected = 0;
  for (int w = 0; w < writers; ++w) expected += write_reports(w, false).size();
  EXPECT_EQ(text.size(), expected);
}

}  // namespace
