// Codecs of the JAM records.
#include "msgbase/jam_format.h"

#include "util/le_codec.h"

namespace torv {

// Moves JAM records between raw byte buffers and plain structs, one field at a time, through the
// little-endian helpers. Because each field has a fixed offset, neither the byte order of the host
// nor the padding of a struct reaches the buffer. Decoders and encoders come in pairs over the
// same offsets, so a field added to one side must be added to the other. No length is passed, so
// the buffer must cover the fields; signature and revision are copied as they are, and comparing
// them is left to the caller.
void DecodeJamBaseHeader(const std::uint8_t* B, tJamBaseHeader& H) {
  H.Signature = LeGet32(B + kJamBhSignature);
  H.DateCreated = LeGet32(B + kJamBhDateCreated);
  H.ModCounter = LeGet32(B + kJamBhModCounter);
  H.ActiveMsgs = LeGet32(B + kJamBhActiveMsgs);
  H.PasswordCrc = LeGet32(B + kJamBhPasswordCrc);
  H.BaseMsgNum = LeGet32(B + kJamBhBaseMsgNum);
}

// Stores bytes 0..23; a caller that writes out all kJamBaseHeaderSize bytes supplies the other
// 1000 itself.
void EncodeJamBaseHeader(const tJamBaseHeader& H, std::uint8_t* B) {
  LePut32(B + kJamBhSignature, H.Signature);
  LePut32(B + kJamBhDateCreated, H.DateCreated);
  LePut32(B + kJamBhModCounter, H.ModCounter);
  LePut32(B + kJamBhActiveMsgs, H.ActiveMsgs);
  LePut32(B + kJamBhPasswordCrc, H.PasswordCrc);
  LePut32(B + kJamBhBaseMsgNum, H.BaseMsgNum);
}

void DecodeJamMsgHeader(const std::uint8_t* B, tJamMsgHeader& H) {
  H.Signature = LeGet32(B + kJamMhSignature);
  H.Revision = LeGet16(B + kJamMhRevision);
  H.SubfieldLen = LeGet32(B + kJamMhSubfieldLen);
  H.TimesRead = LeGet32(B + kJamMhTimesRead);
  H.MsgIdCrc = LeGet32(B + kJamMhMsgIdCrc);
  H.ReplyCrc = LeGet32(B + kJamMhReplyCrc);
  H.ReplyTo = LeGet32(B + kJamMhReplyTo);
  H.Reply1st = LeGet32(B + kJamMhReply1st);
  H.ReplyNext = LeGet32(B + kJamMhReplyNext);
  H.DateWritten = LeGet32(B + kJamMhDateWritten);
  H.DateReceived = LeGet32(B + kJamMhDateReceived);
  H.DateProcessed = LeGet32(B + kJamMhDateProcessed);
  H.MsgNum = LeGet32(B + kJamMhMsgNum);
  H.Attribute = LeGet32(B + kJamMhAttribute);
  H.Attribute2 = LeGet32(B + kJamMhAttribute2);
  H.TextOffset = LeGet32(B + kJamMhTextOffset);
  H.TextLen = LeGet32(B + kJamMhTextLen);
  H.PasswordCrc = LeGet32(B + kJamMhPasswordCrc);
  H.Cost = LeGet32(B + kJamMhCost);
}

void EncodeJamMsgHeader(const tJamMsgHeader& H, std::uint8_t* B) {
  LePut32(B + kJamMhSignature, H.Signature);
  // Must stay a 16-bit store: a 32-bit one would also overwrite the reserved word at 6.
  LePut16(B + kJamMhRevision, H.Revision);
  LePut32(B + kJamMhSubfieldLen, H.SubfieldLen);
  LePut32(B + kJamMhTimesRead, H.TimesRead);
  LePut32(B + kJamMhMsgIdCrc, H.MsgIdCrc);
  LePut32(B + kJamMhReplyCrc, H.ReplyCrc);
  LePut32(B + kJamMhReplyTo, H.ReplyTo);
  LePut32(B + kJamMhReply1st, H.Reply1st);
  LePut32(B + kJamMhReplyNext, H.ReplyNext);
  LePut32(B + kJamMhDateWritten, H.DateWritten);
  LePut32(B + kJamMhDateReceived, H.DateReceived);
  LePut32(B + kJamMhDateProcessed, H.DateProcessed);
  LePut32(B + kJamMhMsgNum, H.MsgNum);
  LePut32(B + kJamMhAttribute, H.Attribute);
  LePut32(B + kJamMhAttribute2, H.Attribute2);
  LePut32(B + kJamMhTextOffset, H.TextOffset);
  LePut32(B + kJamMhTextLen, H.TextLen);
  LePut32(B + kJamMhPasswordCrc, H.PasswordCrc);
  LePut32(B + kJamMhCost, H.Cost);
}

void DecodeJamIndex(const std::uint8_t* B, tJamIndexRecord& R) {
  R.ToCrc = LeGet32(B + kJamIxToCrc);
  R.HdrOffset = LeGet32(B + kJamIxHdrOffset);
}

void EncodeJamIndex(const tJamIndexRecord& R, std::uint8_t* B) {
  LePut32(B + kJamIxToCrc, R.ToCrc);
  LePut32(B + kJamIxHdrOffset, R.HdrOffset);
}

void DecodeJamSubfieldHeader(const std::uint8_t* B, tJamSubfieldHeader& S) {
  S.Id = LeGet32(B);
  // The identifier fills bytes 0..3, so the length starts at 4. Example: 02 00 00 00 05 00 00 00
  // decodes to Id 2 (kJamSfSenderName) and DataLen 5.
  S.DataLen = LeGet32(B + 4);
}

void EncodeJamSubfieldHeader(const tJamSubfieldHeader& S, std::uint8_t* B) {
  LePut32(B, S.Id);
  LePut32(B + 4, S.DataLen);
}

}  // namespace torv
