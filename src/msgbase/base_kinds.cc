// The table of message-base kinds and the lookups into it.
#include "msgbase/base_kinds.h"

#include "msgbase/jam_base.h"
#include "msgbase/msgdir_base.h"
#include "msgbase/pkt_base.h"
#include "msgbase/squish_base.h"
#include "util/strings.h"

namespace torv {

namespace {

// Each instantiation has the one signature that the New column of the table takes, so a row can
// name its base class without its callers knowing it.
template <class tBase>
std::unique_ptr<tMsgBase> Make(tEnv& Env) {
  return std::make_unique<tBase>(Env);
}

constexpr std::string_view kMsgRequired[] = {".msg"};
constexpr std::string_view kMsgPrivate[] = {"lastread", "lastread.klt"};
constexpr std::string_view kSquishRequired[] = {".sqd", ".sqi"};
constexpr std::string_view kSquishOptional[] = {".sql"};
// DeleteBaseFiles and MoveBase handle the files in this order, the required ones before the
// optional ones.
constexpr std::string_view kJamRequired[] = {".jhr", ".jdt", ".jdx"};
constexpr std::string_view kJamOptional[] = {".jlr", ".jky"};
constexpr std::string_view kPktRequired[] = {".pkt"};

const tBaseKind kBaseKinds[] = {
    {'J', "!", '!', true, tBaseLayout::kExtensionSet, kJamRequired, kJamOptional, ".jhr", &Make<tJamBase>},
    {'S', "$", '$', true, tBaseLayout::kExtensionSet, kSquishRequired, kSquishOptional, ".sqd", &Make<tSquishBase>},
    {'F', "#", '#', true, tBaseLayout::kMsgFolder, kMsgRequired, kMsgPrivate, "", &Make<tMsgDirBase>},
    {'P', "", 'P', false, tBaseLayout::kSingleFile, kPktRequired, {}, "", &Make<tPktBase>},
};

}  // namespace

std::span<const tBaseKind> BaseKinds() { return kBaseKinds; }

// The pointer goes into the static table: the caller frees nothing, and two specs are of one kind
// exactly when their pointers are equal, which JoinBase relies on.
const tBaseKind* KindOfType(char Type) {
  const char Up = UpCaseChar(static_cast<unsigned char>(Type));
  for (const tBaseKind& K : kBaseKinds) {
    // Letters are compared folded, aliases as given: 'j', 'J' and '!' all give the JAM row.
    if (K.Letter == Up || (Type != 0 && K.Aliases.find(Type) != std::string_view::npos)) return &K;
  }
  return nullptr;
}

}  // namespace torv
