// Codecs of the packet header and the packed message's fixed part.
#include "msgbase/pkt_format.h"

#include "util/le_codec.h"

namespace torv {

// Reads only the named words, the last at offset 52, so B needs at least 54 readable bytes. The
// zones come from offsets 46 and 48. The pair at 34 and 36 is not consulted, so a packet that
// fills only that pair decodes with whatever the other two words hold.
void DecodePktHeader(const std::uint8_t* B, tPktHeader& H) {
  H.Orig.Node = LeGet16(B + kPhOrigNode);
  H.Dest.Node = LeGet16(B + kPhDestNode);
  H.Year = LeGet16(B + kPhYear);
  H.Month = LeGet16(B + kPhMonth);
  H.Day = LeGet16(B + kPhDay);
  H.Hour = LeGet16(B + kPhHour);
  H.Minute = LeGet16(B + kPhMinute);
  H.Second = LeGet16(B + kPhSecond);
  H.PktType = LeGet16(B + kPhPktType);
  H.Orig.Net = LeGet16(B + kPhOrigNet);
  H.Dest.Net = LeGet16(B + kPhDestNet);
  H.Orig.Zone = LeGet16(B + kPhOrigZone);
  H.Dest.Zone = LeGet16(B + kPhDestZone);
  H.Orig.Point = LeGet16(B + kPhOrigPoint);
  H.Dest.Point = LeGet16(B + kPhDestPoint);
}

// Changes single words inside B and leaves the rest, such as the password at offset 26, so B
// should already hold the header that is being updated.
void EncodePktHeader(const tPktHeader& H, std::uint8_t* B) {
  LePut16(B + kPhOrigNode, H.Orig.Node);
  LePut16(B + kPhDestNode, H.Dest.Node);
  LePut16(B + kPhYear, H.Year);
  LePut16(B + kPhMonth, H.Month);
  LePut16(B + kPhDay, H.Day);
  LePut16(B + kPhHour, H.Hour);
  LePut16(B + kPhMinute, H.Minute);
  LePut16(B + kPhSecond, H.Second);
  LePut16(B + kPhPktType, H.PktType);
  LePut16(B + kPhOrigNet, H.Orig.Net);
  LePut16(B + kPhDestNet, H.Dest.Net);
  // Each zone goes to two places: origin zone 2 is stored at 34 and again at 46, of which
  // DecodePktHeader reads back the second.
  LePut16(B + kPhQOrigZone, H.Orig.Zone);
  LePut16(B + kPhQDestZone, H.Dest.Zone);
  LePut16(B + kPhOrigZone, H.Orig.Zone);
  LePut16(B + kPhDestZone, H.Dest.Zone);
  LePut16(B + kPhOrigPoint, H.Orig.Point);
  LePut16(B + kPhDestPoint, H.Dest.Point);
}

// Type is passed on unchecked; telling a message from the end mark is left to the caller.
void DecodePktMsgHead(const std::uint8_t* B, tPktMsgHead& M) {
  M.Type = LeGet16(B + kPmType);
  M.OrigNode = LeGet16(B + kPmOrigNode);
  M.DestNode = LeGet16(B + kPmDestNode);
  M.OrigNet = LeGet16(B + kPmOrigNet);
  M.DestNet = LeGet16(B + kPmDestNet);
  M.Attr = LeGet16(B + kPmAttr);
  M.Cost = LeGet16(B + kPmCost);
}

// Covers bytes 0 to 13. The date text from offset 14 on is untouched and has to be put there
// separately.
void EncodePktMsgHead(const tPktMsgHead& M, std::uint8_t* B) {
  LePut16(B + kPmType, M.Type);
  LePut16(B + kPmOrigNode, M.OrigNode);
  LePut16(B + kPmDestNode, M.DestNode);
  LePut16(B + kPmOrigNet, M.OrigNet);
  LePut16(B + kPmDestNet, M.DestNet);
  LePut16(B + kPmAttr, M.Attr);
  LePut16(B + kPmCost, M.Cost);
}

}  // namespace torv
