// The area model of the configuration torv.ctl names: fastecho.cfg, husky's
// fidoconfig or crashmail.prefs. The model is chosen once the control file is
// read, and stands in for the chosen format's own model from then on.
#pragma once

#include <memory>

#include "areas/area_config.h"

namespace torv {

// Lets callers hold one area model while the format behind it is picked later. A tConfigFormat
// selects the model NewAreaConfigOf builds; tChosenAreas owns that model and passes the virtual
// calls on to it. Choose has to come before Load, because switching formats replaces the model
// together with what it had loaded. Handles come from the inner model unchanged, so those obtained
// before a switch mean nothing after it.
enum class tConfigFormat { kFastEcho, kFidoConfig, kCrashmail };

// A new, empty model of Format.
std::unique_ptr<tAreaConfig> NewAreaConfigOf(tConfigFormat Format);

// A model that forwards to the model of the format last chosen (fastecho.cfg's
// until Choose is called).
class tChosenAreas final : public tAreaConfig {
 public:
  // Starting with a real model lets the forwarding methods dereference Inner even if Choose is
  // never called.
  tChosenAreas() : Inner(NewAreaConfigOf(tConfigFormat::kFastEcho)) {}
  // Takes a new, empty model of Format unless the model is of Format already.
  void Choose(tConfigFormat Format) {
    // Choosing the current format again keeps the model and its loaded areas; a different one
    // destroys the old model and starts empty.
    if (Format != Chosen) Inner = NewAreaConfigOf(Format);
    Chosen = Format;
  }

  // Passes the inner result through, true meaning failure; ErrorText then has to ask the same
  // inner model for the reason.
  bool Load(tEnv& Env, std::string_view File) override { return Inner->Load(Env, File); }
  tShortString ErrorText() const override { return Inner->ErrorText(); }
  std::vector<tAreaHandle> Areas() const override { return Inner->Areas(); }
  std::size_t AreaCount() const override { return Inner->AreaCount(); }
  tAreaHandle FindArea(std::string_view Tag) const override { return Inner->FindArea(Tag); }
  tShortString AreaTag(tAreaHandle Area) const override { return Inner->AreaTag(Area); }
  tShortString AreaDesc(tAreaHandle Area) const override { return Inner->AreaDesc(Area); }
  tShortString AreaGroup(tAreaHandle Area) const override { return Inner->AreaGroup(Area); }
  const tBaseKind* AreaKind(tAreaHandle Area) const override { return Inner->AreaKind(Area); }
  tShortString AreaPath(tAreaHandle Area) const override { return Inner->AreaPath(Area); }
  bool IsEchomail(tAreaHandle Area) const override { return Inner->IsEchomail(Area); }
  bool IsPassThrough(tAreaHandle Area) const override { return Inner->IsPassThrough(Area); }
  bool IsPassive(tAreaHandle Area) const override { return Inner->IsPassive(Area); }
  tShortString NoKindText(tAreaHandle Area) const override { return Inner->NoKindText(Area); }
  tShortString StorageText(tAreaHandle Area) const override { return Inner->StorageText(Area); }
  std::vector<tNodeHandle> Links(tAreaHandle Area) const override { return Inner->Links(Area); }
  std::size_t NodeCount() const override { return Inner->NodeCount(); }
  tNodeHandle FindNode(std::string_view Addr) const override { return Inner->FindNode(Addr); }
  tShortString NodeAddr(tNodeHandle Node) const override { return Inner->NodeAddr(Node); }
  tShortString NodeName(tNodeHandle Node) const override { return Inner->NodeName(Node); }
  tShortString NodeAfixPassword(tNodeHandle Node) const override { return Inner->NodeAfixPassword(Node); }
  int NodeAka(tNodeHandle Node) const override { return Inner->NodeAka(Node); }
  std::vector<tShortString> Groups() const override { return Inner->Groups(); }
  const tBaseKind* GroupKind(const tShortString& Group) const override { return Inner->GroupKind(Group); }
  tShortString GroupPath(const tShortString& Group) const override { return Inner->GroupPath(Group); }
  tShortString AkaAddr(int Aka) const override { return Inner->AkaAddr(Aka); }
  tShortString SysopName() const override { return Inner->SysopName(); }
  tShortString NetmailPath() const override { return Inner->NetmailPath(); }
  tShortString BusyFlagName() const override { return Inner->BusyFlagName(); }
  // The base class has a default answer for this one, so without the override the code would still
  // compile but report false for crashmail, whose model returns true. The same holds for
  // OtherFiles, HasPassiveAreas, AreaSideFiles and EditRefusal: a new virtual with a default needs
  // a forwarder here too.
  bool BusyWhileFlagExists() const override { return Inner->BusyWhileFlagExists(); }
  std::size_t MaxBasePath() const override { return Inner->MaxBasePath(); }
  std::vector<tShortString> OtherFiles() const override { return Inner->OtherFiles(); }
  tShortString FormatName() const override { return Inner->FormatName(); }
  bool HasPassiveAreas() const override { return Inner->HasPassiveAreas(); }
  std::vector<tShortString> AreaSideFiles(tAreaHandle Area, std::string_view BasePath) const override {
    return Inner->AreaSideFiles(Area, BasePath);
  }
  // Without this forwarder the base default "" would tell the jobs that an area the inner model
  // refuses may be edited.
  tShortString EditRefusal(tAreaHandle Area) const override { return Inner->EditRefusal(Area); }
  void RemoveArea(tAreaHandle Area) override { Inner->RemoveArea(Area); }
  void ChangeBase(tAreaHandle Area, const tBaseKind& Kind, std::string_view Path) override {
    Inner->ChangeBase(Area, Kind, Path);
  }
  void SetPassThrough(tAreaHandle Area) override { Inner->SetPassThrough(Area); }
  void RemoveLink(tAreaHandle Area, tNodeHandle Node) override { Inner->RemoveLink(Area, Node); }
  // Leaves the changed flag alone. MarkChanged, ClearChanged and Changed are not virtual, so they
  // work on this wrapper's own flag, not on the inner model's, and Choose does not reset it.
  std::vector<tStagedFile> Stage(const tShortString& MainFile) const override { return Inner->Stage(MainFile); }

 private:
  // Sole owner of the model; the virtual destructor of tAreaConfig lets it be deleted through this
  // base pointer.
  std::unique_ptr<tAreaConfig> Inner;
  // Has to name the format the constructor builds, or the first Choose would wrongly keep or
  // replace the model.
  tConfigFormat Chosen = tConfigFormat::kFastEcho;
};

}  // namespace torv
