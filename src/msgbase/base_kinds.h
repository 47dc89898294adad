// The message-base kinds, one row each: how a base spec names the kind,
// whether an echo area's base can be one, its files, and its factory.
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace torv {

class tEnv;  // platform/env.h
class tMsgBase;

// How the path of a base spec names the files of its kind.
enum class tBaseLayout {
  kMsgFolder,     // "<folder>\*.msg": one file per message, Required[0] their extension
  kExtensionSet,  // "<path>": the files are the path plus each extension
  kSingleFile,    // "<path>": the path is the one file
};

struct tBaseKind {
  char Letter;                // the upper-case type character of a base spec
  std::string_view Aliases;   // other type characters that mean the same kind
  char Implied;               // the type character a path without one gets when its form shows the kind
  bool AreaBase;              // an echo area's base can be of this kind (a packet is never one)
  tBaseLayout Layout;
  // kExtensionSet: the extensions of the files a base needs. kMsgFolder: the
  // message files' extension. kSingleFile: the extension a packet path shows.
  std::span<const std::string_view> Required;
  // kExtensionSet: the extensions of its optional, private files.
  // kMsgFolder: the names of its private files beside the messages.
  std::span<const std::string_view> Optional;
  // The extension of the file whose byte 0 JAM and Squish programs lock while
  // they change the base; empty when peers lock nothing.
  std::string_view PeerLocked;
  std::unique_ptr<tMsgBase> (*New)(tEnv& Env);  // a new, unopened base object, reaching its files through Env
};

// Every kind, in the order a path without a type character is matched to one.
std::span<const tBaseKind> BaseKinds();

// The kind of type character Type (either case, or an alias); null for none.
const tBaseKind* KindOfType(char Type);

}  // namespace torv
