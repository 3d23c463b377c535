// One of several processes that append to one REPORT.DAT at once
// (report_processes_test.cpp): `report_writer W` appends writer W's reports
// to REPORT.DAT in the current folder and ends with 0, or with 1 when a write
// failed or W is not given.
#include <cstdlib>
#include <string>

#include "tests/mask_search/report_writers.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  return testing_support::write_reports(std::atoi(argv[1]), true) == "a write failed" ? 1 : 0;
}
