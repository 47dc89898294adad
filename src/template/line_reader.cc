// Line reading shared by template processing and @Random.
#include "template/line_reader.h"

int tLineReader::Get() {
  if (Pos < Window.size()) return static_cast<unsigned char>(Window[Pos++]);
  if (Memory || Source == nullptr || ReadFailed) return -1;
  std::size_t Got = 0;
  if (Source->Read(Buffer.data(), Buffer.size(), &Got)) {
    ReadFailed = true;
    return -1;
  }
  if (Got == 0) return -1;
  Window = std::string_view(Buffer.data(), Got);
  Pos = 0;
  return static_cast<unsigned char>(Window[Pos++]);
}

bool tLineReader::ReadLine(std::string& Line, std::size_t MaxLen) {
  Line.clear();
  int C;
  while ((C = Get()) >= 0 && C != '\r' && C != '\n') {
    if (Line.size() < MaxLen) Line.push_back(static_cast<char>(C));
  }
  if (C < 0) return true;
  // The other half of a CR LF or LF CR pair belongs to this line end.
  const int Next = Get();
  if (Next >= 0 && !((C == '\r' && Next == '\n') || (C == '\n' && Next == '\r'))) Unget();
  return false;
}
