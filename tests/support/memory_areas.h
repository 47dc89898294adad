// tMemoryAreas: an area model held in plain lists, for the tests. Its Load
// takes what a fastecho.cfg holds into the lists and forgets the file; its
// Stage writes the lists' changes into the file loaded, so the job tests can
// check the same bytes on both models. Nothing of the jobs' use of the model
// goes through fastecho.cfg's reader: finding, links, groups, handles and
// edits are this model's own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "areas/area_config.h"

namespace torv {

class tMemoryAreas final : public tAreaConfig {
 public:
  struct tArea {
    bool Live = true;
    tShortString Tag, Desc, Path;
    tShortString Group;  // "" for none
    const tBaseKind* Kind = nullptr;
    bool PassThrough = false, Passive = false, Echomail = true;
    tShortString NoKind, Storage;  // the texts of an area without a kind
    std::vector<tNodeHandle> Links;
  };
  struct tNode {
    tShortString Addr, Name, Password;  // Addr as zone:net/node[.point]
    int Aka = 0;
  };
  struct tGroup {
    const tBaseKind* Kind = nullptr;
    tShortString Path;
  };

  bool Load(tEnv& Env, std::string_view File) override;
  tShortString ErrorText() const override { return Error; }

  std::vector<tAreaHandle> Areas() const override;
  std::size_t AreaCount() const override;
  tAreaHandle FindArea(std::string_view Tag) const override;
  tShortString AreaTag(tAreaHandle A) const override { return Get(A) ? Get(A)->Tag : tShortString(); }
  tShortString AreaDesc(tAreaHandle A) const override { return Get(A) ? Get(A)->Desc : tShortString(); }
  tShortString AreaGroup(tAreaHandle A) const override { return Get(A) ? Get(A)->Group : tShortString(); }
  const tBaseKind* AreaKind(tAreaHandle A) const override { return Get(A) ? Get(A)->Kind : nullptr; }
  tShortString AreaPath(tAreaHandle A) const override { return Get(A) ? Get(A)->Path : tShortString(); }
  bool IsEchomail(tAreaHandle A) const override { return Get(A) && Get(A)->Echomail; }
  bool IsPassThrough(tAreaHandle A) const override { return Get(A) && Get(A)->PassThrough; }
  bool IsPassive(tAreaHandle A) const override { return Get(A) && Get(A)->Passive; }
  tShortString NoKindText(tAreaHandle A) const override { return Get(A) ? Get(A)->NoKind : tShortString(); }
  tShortString StorageText(tAreaHandle A) const override { return Get(A) ? Get(A)->Storage : tShortString(); }
  std::vector<tNodeHandle> Links(tAreaHandle A) const override;

  std::size_t NodeCount() const override { return NodeList.size(); }
  tNodeHandle FindNode(std::string_view Addr) const override;
  tShortString NodeAddr(tNodeHandle N) const override { return Node(N) ? Node(N)->Addr : tShortString(); }
  tShortString NodeName(tNodeHandle N) const override { return Node(N) ? Node(N)->Name : tShortString(); }
  tShortString NodeAfixPassword(tNodeHandle N) const override { return Node(N) ? Node(N)->Password : tShortString(); }
  int NodeAka(tNodeHandle N) const override { return Node(N) ? Node(N)->Aka : -1; }

  std::vector<tShortString> Groups() const override;
  const tBaseKind* GroupKind(const tShortString& G) const override;
  tShortString GroupPath(const tShortString& G) const override;
  tShortString AkaAddr(int Aka) const override;
  tShortString SysopName() const override { return Sysop; }
  tShortString NetmailPath() const override { return Netmail; }
  tShortString BusyFlagName() const override { return BusyFlag; }
  std::size_t MaxBasePath() const override { return MaxPath; }
  tShortString FormatName() const override { return "fastecho.cfg"; }

  void RemoveArea(tAreaHandle A) override;
  void ChangeBase(tAreaHandle A, const tBaseKind& Kind, std::string_view Path) override;
  void SetPassThrough(tAreaHandle A) override;
  void RemoveLink(tAreaHandle A, tNodeHandle N) override;

  std::vector<tStagedFile> Stage(const tShortString& MainFile) const override;

  // The lists, for tests that build a model by hand.
  std::vector<tArea> AreaList;
  std::vector<tNode> NodeList;
  std::map<std::string, tGroup> GroupList;  // by name
  std::vector<tShortString> AkaList;
  tShortString Sysop, Netmail, BusyFlag;
  std::size_t MaxPath = 56;

 private:
  const tArea* Get(tAreaHandle A) const;
  tArea* Get(tAreaHandle A);
  const tNode* Node(tNodeHandle N) const;

  tShortString Error;
  std::string Loaded;        // the file Load read, which Stage changes
  std::vector<tArea> AsLoaded;  // the areas as Load found them
};

// A new, empty tMemoryAreas (a factory for SetAreaConfigFactory).
std::unique_ptr<tAreaConfig> NewMemoryAreas();

}  // namespace torv
