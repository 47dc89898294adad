// What a dry run shows of a message: control characters and line ends made
// visible, the header with its attributes, a password subject masked.
#include "app/message_preview.h"
#include "platform/env.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// Carriage return, line feed and the pair each come out as one CRLF, so "\r\n" must not double
// while "\r\r" gives two breaks. Other control bytes turn into a caret and the byte with bit 0x40
// flipped: 0x1b becomes "^[" and 0x7f "^?". Tab and 0xa0 pass unchanged. The explicit length 6
// keeps the leading NUL in the input.
TEST(MessagePreviewTest, ShowableText) {
  const struct {
    std::string In, Out;
  } Cases[] = {
      {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd"},
      {"\x01MSGID: 1:2/3 1\r", "^AMSGID: 1:2/3 1\r\n"},
      {std::string("\0\x1b\x7f\tx\xa0", 6), "^@^[^?\tx\xa0"},
      {"\r\r", "\r\n\r\n"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(ShowableText(C.In), C.Out);
  }
}

TEST(MessagePreviewTest, HeaderTextAndMaskedSubject) {
  tMessage Msg;
  Msg.SetOrigAddr(CurrentEnv(), "2:5020/1");
  Msg.SetDestAddr("2:5020/10");
  Msg.SetFromName("Ivan Petrov");
  Msg.SetToName("AreaFix");
  Msg.SetSubject("SECRET");
  Msg.SetDate({2026, 12, 22, 10, 11, 12});
  Msg.AttrFlags[afPrivate] = true;
  Msg.AttrFlags[afDirect] = true;
  Msg.Body.Assign("-RU.OLD\r");
  for (bool Mask : {true, false}) {
    SCOPED_TRACE(Mask);
    const std::string P = MessagePreview(Msg, "fnetmail\\", Mask);
    // rfind from position 0 matches only at the start, so nothing may precede the banner.
    EXPECT_EQ(P.rfind("==== message to be written into [fnetmail\\] ====\r\n"
                      "From:    Ivan Petrov (2:5020/1)\r\n"
                      "To:      AreaFix (2:5020/10)\r\n",
                      0),
              0u)
        << P;
    // INTL puts the destination before the origin.
    EXPECT_NE(P.find("\r\nAttr:    Pvt Dir\r\n----\r\n^AINTL 2:5020/10 2:5020/1\r\n"), std::string::npos) << P;
    EXPECT_NE(P.find("^AFLAGS DIR\r\n"), std::string::npos) << P;  // as the base would store it
    EXPECT_NE(P.find("\r\n-RU.OLD\r\n==== end of message ====\r\n"), std::string::npos) << P;
    // Searches the whole preview, so the subject may not leak through another line either.
    EXPECT_EQ(P.find("SECRET") != std::string::npos, !Mask);
    EXPECT_EQ(P.find("Subject: ********") != std::string::npos, Mask);
  }
}

}  // namespace

}  // namespace torv
