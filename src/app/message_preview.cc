// The readable form of a message a dry run would write.
#include "app/message_preview.h"

#include "msgbase/stored_text.h"
#include "util/strings.h"

namespace torv {

// Every control character but a line ending goes through AppendVisibleChar, so "a\r\n\nb" comes
// out as a, two CR LF pairs and b.
std::string ShowableText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 16);
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == '\r' || C == '\n') {
      Out += "\r\n";
      // The LF of a CR LF pair is skipped, or the pair would count as two line endings.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      AppendVisibleChar(Out, C);
    }
  }
  return Out;
}

std::string MessagePreview(tMessage& Msg, std::string_view Spec, bool MaskSubject, std::int32_t Number) {
  Msg.SyncFlags(false);
  std::string Attrs;
  for (std::size_t I = 0; I < afCount; ++I) {
    std::string_view Word = FlagWordOf(I);
    if (!Msg.AttrFlags[I] || Word.empty()) continue;
    if (!Attrs.empty()) Attrs += ' ';
    // Only the part of the flag word before its first space is shown; without a space find gives
    // npos and substr keeps the whole word.
    Attrs += Word.substr(0, Word.find(' '));
  }
  std::string Subject = MaskSubject ? std::string(kMaskedSecret) : Msg.Subject.str();
  if (MaskSubject) Subject += " (an AreaFix password; /showpasswords shows it)";

  std::string Out;
  Out += "==== message to be written into [" + VisibleText(Spec) + "] ====\r\n";
  if (Number > 0) {
    Out += "Number:  #" + std::to_string(Number) + " (the next free one now)\r\n";
  } else if (Number == 0) {
    Out += "Number:  none: the base holds the highest number there is, so a real run cannot write it\r\n";
  }
  // The bare LF at the end becomes CR LF in ShowableText, which also makes control characters in
  // the names visible.
  Out += ShowableText("From:    " + Msg.FromName.str() + " (" + Msg.OrigAddrText().str() + ")\n");
  Out += ShowableText("To:      " + Msg.ToName.str() + " (" + Msg.DestAddrText().str() + ")\n");
  Out += ShowableText("Subject: " + Subject + "\n");
  Out += ShowableText("Date:    " + Msg.DateText.str() + "\n");
  Out += "Attr:    " + Attrs + "\r\n";
  Out += "----\r\n";
  const std::string Text = ShowableText(ComposeText(Msg));
  Out += Text;
  // The end marker has to start its own line; an empty text needs no extra line ending.
  if (!Text.empty() && Text.back() != '\n') Out += "\r\n";
  Out += "==== end of message ====\r\n";
  return Out;
}

}  // namespace torv
