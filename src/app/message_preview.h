// What a dry run prints in the place of a message it would write: the header
// (from, to, addresses, subject, date, attributes) and the text as a *.msg
// base stores it, in lines a terminal shows as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/message.h"

namespace torv {

// What a masked secret is shown as.
inline constexpr std::string_view kMaskedSecret = "********";

// The preview of Msg, to be written into the base Spec; lines end with CR LF.
// Encodes the attribute flags as a base's Write does. With MaskSubject the
// subject (an AreaFix password) is shown as kMaskedSecret. Number: the number
// the message would be stored under (0: none, as the base holds the highest
// number there is; negative: not shown).
std::string MessagePreview(tMessage& Msg, std::string_view Spec, bool MaskSubject, std::int32_t Number = -1);

// Text in a form a terminal shows as it is: ^A kludge marks and other control
// characters as "^" and a letter, every line ending (CR, LF or CR LF) as CR LF.
std::string ShowableText(std::string_view Text);

}  // namespace torv
