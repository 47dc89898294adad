// mkfecfg: writes a revision-6 fastecho.cfg from a readable text description,
// for the demo and the benchmark scripts.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>

#include "fecfg_writer.h"

using namespace torv;

// Reads the whole description into memory, from the named file or from standard input when the
// argument is "-", parses it into a tFeCfgDesc and writes that to the output path. A description
// that does not parse ends the run before the output is touched. Exit status is 1 for wrong usage,
// 2 for a failed read, parse or write.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkfecfg DESCRIPTION|- OUTPUT\n\n" << FeCfgTextHelp();
    return 1;
  }
  std::string Text;
  if (std::string(argv[1]) == "-") {
    Text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream In(argv[1], std::ios::binary);
    if (!In) {
      std::cerr << "mkfecfg: cannot read " << argv[1] << "\n";
      return 2;
    }
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  tFeCfgDesc Desc;
  std::string Error;
  if (ParseFeCfgText(Text, &Desc, &Error)) {
    std::cerr << "mkfecfg: " << argv[1] << ": " << Error << "\n";
    return 2;
  }
  if (WriteFeCfg(argv[2], Desc, &Error)) {
    std::cerr << "mkfecfg: " << Error << "\n";
    return 2;
  }
  return 0;
}
