#include <clocale>

#include "index.h"

int main(int argc, char** argv) {
  // Dates follow the user's locale; numbers stay in the C locale so that
  // formatting and parsing never depend on it.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  return orvane::runProgram(argc, argv);
}
