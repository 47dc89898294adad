// Codecs of the Squish records.
#include "msgbase/squish_format.h"

#include "util/le_codec.h"

namespace torv {

namespace {

// Takes eight bytes at B, four 16-bit words in the order zone, net, node, point. The origin at 148
// therefore ends at 155, just before the destination at 156.
void DecodeAddress(const std::uint8_t* B, tSquishAddress& A) {
  A.Zone = LeGet16(B);
  A.Net = LeGet16(B + 2);
  A.Node = LeGet16(B + 4);
  A.Point = LeGet16(B + 6);
}

// Must keep the word order of DecodeAddress, since both message header codecs rely on the pair.
void EncodeAddress(const tSquishAddress& A, std::uint8_t* B) {
  LePut16(B, A.Zone);
  LePut16(B + 2, A.Net);
  LePut16(B + 4, A.Node);
  LePut16(B + 6, A.Point);
}

}  // namespace

// B needs at least 132 readable bytes, as the last field is two bytes at 130. Values are taken as
// stored, with no range test, and the base name at 24 to 103 stays only in the buffer.
void DecodeSquishBaseHeader(const std::uint8_t* B, tSquishBaseHeader& H) {
  H.Len = LeGet16(B + kSqBhLen);
  H.NumMsg = LeGet32(B + kSqBhNumMsg);
  H.HighMsg = LeGet32(B + kSqBhHighMsg);
  H.SkipMsg = LeGet32(B + kSqBhSkipMsg);
  H.HighWater = LeGet32(B + kSqBhHighWater);
  H.Uid = LeGet32(B + kSqBhUid);
  H.BeginFrame = LeGet32(B + kSqBhBeginFrame);
  H.LastFrame = LeGet32(B + kSqBhLastFrame);
  H.FreeFrame = LeGet32(B + kSqBhFreeFrame);
  H.LastFreeFrame = LeGet32(B + kSqBhLastFreeFrame);
  H.EndFrame = LeGet32(B + kSqBhEndFrame);
  H.MaxMsg = LeGet32(B + kSqBhMaxMsg);
  H.KeepDays = LeGet16(B + kSqBhKeepDays);
  H.SzSqHdr = LeGet16(B + kSqBhSzSqHdr);
}

// Leaves bytes 2 to 3, 24 to 103 and everything from 132 on as they were, so B should already hold
// the header being updated, or zeros for a new one.
void EncodeSquishBaseHeader(const tSquishBaseHeader& H, std::uint8_t* B) {
  LePut16(B + kSqBhLen, H.Len);
  LePut32(B + kSqBhNumMsg, H.NumMsg);
  LePut32(B + kSqBhHighMsg, H.HighMsg);
  LePut32(B + kSqBhSkipMsg, H.SkipMsg);
  LePut32(B + kSqBhHighWater, H.HighWater);
  LePut32(B + kSqBhUid, H.Uid);
  LePut32(B + kSqBhBeginFrame, H.BeginFrame);
  LePut32(B + kSqBhLastFrame, H.LastFrame);
  LePut32(B + kSqBhFreeFrame, H.FreeFrame);
  LePut32(B + kSqBhLastFreeFrame, H.LastFreeFrame);
  LePut32(B + kSqBhEndFrame, H.EndFrame);
  LePut32(B + kSqBhMaxMsg, H.MaxMsg);
  LePut16(B + kSqBhKeepDays, H.KeepDays);
  LePut16(B + kSqBhSzSqHdr, H.SzSqHdr);
}

// Id is copied without being compared to kSqFrameId, so a caller has to test it before relying on
// the links and lengths.
void DecodeSquishFrameHeader(const std::uint8_t* B, tSquishFrameHeader& F) {
  F.Id = LeGet32(B + kSqFhId);
  F.Next = LeGet32(B + kSqFhNext);
  F.Prev = LeGet32(B + kSqFhPrev);
  F.FrameLength = LeGet32(B + kSqFhFrameLength);
  F.MsgLength = LeGet32(B + kSqFhMsgLength);
  F.CLen = LeGet32(B + kSqFhCLen);
  F.FrameType = LeGet16(B + kSqFhFrameType);
}

// The reserved word at 26 is not written and keeps whatever B held.
void EncodeSquishFrameHeader(const tSquishFrameHeader& F, std::uint8_t* B) {
  LePut32(B + kSqFhId, F.Id);
  LePut32(B + kSqFhNext, F.Next);
  LePut32(B + kSqFhPrev, F.Prev);
  LePut32(B + kSqFhFrameLength, F.FrameLength);
  LePut32(B + kSqFhMsgLength, F.MsgLength);
  LePut32(B + kSqFhCLen, F.CLen);
  LePut16(B + kSqFhFrameType, F.FrameType);
}

void DecodeSquishMsgHeader(const std::uint8_t* B, tSquishMsgHeader& H) {
  H.Attr = LeGet32(B + kSqMhAttr);
  DecodeAddress(B + kSqMhOrig, H.Orig);
  DecodeAddress(B + kSqMhDest, H.Dest);
  // Each stamp is four bytes holding two words: the date at 164, the time at 166.
  H.DateWrittenDate = LeGet16(B + kSqMhDateWritten);
  H.DateWrittenTime = LeGet16(B + kSqMhDateWritten + 2);
  H.DateArrivedDate = LeGet16(B + kSqMhDateArrived);
  H.DateArrivedTime = LeGet16(B + kSqMhDateArrived + 2);
  H.UtcOffset = LeGet16(B + kSqMhUtcOffset);
  H.ReplyTo = LeGet32(B + kSqMhReplyTo);
  for (int I = 0; I < kSqReplies; ++I) H.Replies[I] = LeGet32(B + kSqMhReplies + 4 * I);
  H.UmsgId = LeGet32(B + kSqMhUmsgId);
}

// Every numeric field is overwritten, so changing one means decoding first: a default H would
// clear the reply links. The text at 4 to 147 and from 218 on is untouched.
void EncodeSquishMsgHeader(const tSquishMsgHeader& H, std::uint8_t* B) {
  LePut32(B + kSqMhAttr, H.Attr);
  EncodeAddress(H.Orig, B + kSqMhOrig);
  EncodeAddress(H.Dest, B + kSqMhDest);
  LePut16(B + kSqMhDateWritten, H.DateWrittenDate);
  LePut16(B + kSqMhDateWritten + 2, H.DateWrittenTime);
  LePut16(B + kSqMhDateArrived, H.DateArrivedDate);
  LePut16(B + kSqMhDateArrived + 2, H.DateArrivedTime);
  LePut16(B + kSqMhUtcOffset, H.UtcOffset);
  LePut32(B + kSqMhReplyTo, H.ReplyTo);
  for (int I = 0; I < kSqReplies; ++I) LePut32(B + kSqMhReplies + 4 * I, H.Replies[I]);
  LePut32(B + kSqMhUmsgId, H.UmsgId);
}

void DecodeSquishIndex(const std::uint8_t* B, tSquishIndexRecord& R) {
  R.Offset = LeGet32(B + kSqIxOffset);
  R.UmsgId = LeGet32(B + kSqIxUmsgId);
  R.Hash = LeGet32(B + kSqIxHash);
}

// The three fields cover all 12 bytes of the record, so B needs no earlier content.
void EncodeSquishIndex(const tSquishIndexRecord& R, std::uint8_t* B) {
  LePut32(B + kSqIxOffset, R.Offset);
  LePut32(B + kSqIxUmsgId, R.UmsgId);
  LePut32(B + kSqIxHash, R.Hash);
}

}  // namespace torv
