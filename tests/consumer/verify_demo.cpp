// The consumer program: opens the demo database given on the command line
// and verifies two of its tables through the public API (varnex/...):
//   customers  must verify intact and hold kCustomers records;
//   damaged    must be reported as damaged, with log lines saying why;
//   missing    (no such table) must raise EVARNEXEngineError 11010.
// Exit status 0 when all three hold, 1 otherwise (the reason on stderr).
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "varnex/errors.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"

namespace {

constexpr int32_t kCustomers = 200;

struct TVerifyOutcome {
  bool intact = false;
  std::vector<std::string> log;
};

TVerifyOutcome Verify(const std::string& path) {
  TVerifyOutcome outcome;
  varnex::TVARNEXTable table;
  table.SetTableName(path);
  table.OnVerifyLog = [&outcome](varnex::TVARNEXComponent&, const std::string& line) {
    outcome.log.push_back(line);
  };
  outcome.intact = table.VerifyTable();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: varnex_consumer DEMO_DIRECTORY\n";
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  varnex::TVARNEXEngine::Instance().DefaultSession().AddPassword("secret");
  try {
    const TVerifyOutcome customers = Verify(dir + "customers.dat");
    varnex::TVARNEXTable table;
    table.SetTableName(dir + "customers.dat");
    const int32_t count = table.RecordCount();
    if (!customers.intact || count != kCustomers) {
      std::cerr << "customers: intact " << customers.intact << ", " << count << " records\n";
      return 1;
    }
    const TVerifyOutcome damaged = Verify(dir + "damaged.dat");
    if (damaged.intact || damaged.log.empty()) {
      std::cerr << "damaged: reported intact\n";
      return 1;
    }
    try {
      Verify(dir + "missing.dat");
      std::cerr << "missing: no error\n";
      return 1;
    } catch (const varnex::EVARNEXEngineError& e) {
      if (e.ErrorCode() != varnex::VARNEX_OSENOENT) {
        std::cerr << "missing: error " << e.ErrorCode() << ": " << e.what() << '\n';
        return 1;
      }
    }
    std::cout << "customers: intact, " << count << " records\n"
              << "damaged: found damaged, " << damaged.log.size() << " log lines\n"
              << "missing: " << varnex::ErrorName(varnex::VARNEX_OSENOENT) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "varnex_consumer: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
