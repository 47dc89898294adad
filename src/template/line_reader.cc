// Template text lines on top of ReadLongLine.
#include "template/line_reader.h"

namespace torv {

bool ReadTextLine(tStream& Text, std::string& Line) {
  if (ReadLongLine(Line, Text)) return true;
  // A line was read, so the text is not empty; a last line without a break
  // ends the text.
  const char Last = Text.Text().back();
  return Text.AtEnd() && Last != '\r' && Last != '\n';
}

}  // namespace torv
