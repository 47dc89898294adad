// tFastEchoAreas: the area model of fastecho.cfg. Handles are the areas' slots
// in the loaded file, which removing an area leaves to the others.
#include "areas/fastecho_areas.h"

#include "fecfg/fastecho_config.h"
#include "fecfg/fastecho_format.h"
#include "util/strings.h"

namespace torv {

namespace {

// Presents a loaded fastecho.cfg through the general area interface. One model holds all the
// state: Load fills it, the getters read it, the edits change it in memory, and Stage hands out
// its image as the file to write. Callers hold slots while the model works by index, so calls on
// an area turn its handle into the present index first. Storage codes and base kinds are matched
// through one small table, read in both directions by the two functions at the end.
struct tStorageKind {
  int Code;
  char Letter;
};

// The storage codes that have a base kind. Hudson and pass-through are not among them, so an area
// stored so has a null kind and is described by NoKindText instead.
constexpr tStorageKind kStorageKinds[] = {
    {fastecho::kStorageMsg, 'F'},
    {fastecho::kStorageSquish, 'S'},
    {fastecho::kStorageJam, 'J'},
};

class tFastEchoAreas final : public tAreaConfig {
 public:
  bool Load(tEnv& Env, std::string_view File) override { return Model.Load(Env, File); }
  tShortString ErrorText() const override { return Model.ErrorText(); }

  std::vector<tAreaHandle> Areas() const override { return Model.AreaSlotList(); }
  std::size_t AreaCount() const override { return static_cast<std::size_t>(Model.AreaCount()); }
  // The model finds an area by index; AreaSlot turns that into the handle, the reverse of what At
  // does.
  tAreaHandle FindArea(std::string_view Tag) const override { return Model.AreaSlot(Model.FindArea(Tag)); }
  tShortString AreaTag(tAreaHandle Area) const override { return Model.AreaName(At(Area)); }
  tShortString AreaDesc(tAreaHandle Area) const override { return Model.AreaDesc(At(Area)); }
  tShortString AreaGroup(tAreaHandle Area) const override { return GroupName(Model.AreaGroup(At(Area))); }
  const tBaseKind* AreaKind(tAreaHandle Area) const override {
    return KindOfFastEchoStorage(Model.AreaStorage(At(Area)));
  }
  tShortString AreaPath(tAreaHandle Area) const override { return Model.AreaPath(At(Area)); }
  // Type 0 is the only one taken as echomail.
  bool IsEchomail(tAreaHandle Area) const override { return Model.AreaType(At(Area)) == 0; }
  bool IsPassThrough(tAreaHandle Area) const override {
    return Model.AreaStorage(At(Area)) == fastecho::kStoragePassThrough;
  }
  bool IsPassive(tAreaHandle Area) const override { return Model.IsPassive(At(Area)); }
  // Words for an area whose AreaKind is null. The two known codes without a kind get a name, and
  // others show their number.
  tShortString NoKindText(tAreaHandle Area) const override {
    const int Storage = Model.AreaStorage(At(Area));
    if (Storage == fastecho::kStorageHudson) return "a Hudson area";
    if (Storage == fastecho::kStoragePassThrough) return "a pass-through area";
    return "of storage code " + IntToStr(Storage);
  }
  tShortString StorageText(tAreaHandle Area) const override {
    return "storage code " + IntToStr(Model.AreaStorage(At(Area)));
  }
  std::vector<tNodeHandle> Links(tAreaHandle Area) const override { return Model.AreaLinks(At(Area)); }

  std::size_t NodeCount() const override { return static_cast<std::size_t>(Model.NodeCount()); }
  // Node handles go to the model as they are; only area handles need translating.
  tNodeHandle FindNode(std::string_view Addr) const override { return Model.FindNode(Addr); }
  tShortString NodeAddr(tNodeHandle Node) const override { return Model.NodeAddr(Node); }
  tShortString NodeName(tNodeHandle Node) const override { return Model.NodeName(Node); }
  tShortString NodeAfixPassword(tNodeHandle Node) const override { return Model.NodeAfixPassword(Node); }
  int NodeAka(tNodeHandle Node) const override { return Model.NodeAka(Node); }

  std::vector<tShortString> Groups() const override {
    std::vector<tShortString> All;
    // The list has no stored length: it ends at the first number for which GroupChar gives
    // kNoGroup.
    for (int Number = 0; GroupChar(Number) != kNoGroup; ++Number) All.push_back(GroupName(GroupChar(Number)));
    return All;
  }
  const tBaseKind* GroupKind(const tShortString& Group) const override {
    return KindOfFastEchoStorage(Model.GroupStorage(GroupLetter(Group)));
  }
  tShortString GroupPath(const tShortString& Group) const override { return Model.GroupPath(GroupLetter(Group)); }
  tShortString AkaAddr(int Aka) const override { return Model.AkaAddr(Aka); }
  tShortString SysopName() const override { return Model.SysopName(0); }
  tShortString NetmailPath() const override { return Model.NetmailPath(); }
  tShortString BusyFlagName() const override { return Model.BusyFlagName(); }
  // A base path has to fit the path field of an area record, so the field's width is the limit.
  std::size_t MaxBasePath() const override { return fastecho::kAreaPathWidth; }
  tShortString FormatName() const override { return "fastecho.cfg"; }

  void RemoveArea(tAreaHandle Area) override { Model.RemoveArea(At(Area)); }
  void ChangeBase(tAreaHandle Area, const tBaseKind& Kind, std::string_view Path) override {
    const int Code = FastEchoStorageOf(Kind);
    // Both checks come before the first setter, so a kind without a storage code or a handle that
    // names no area leaves storage and path as they were. The caller gets no sign of it.
    if (Code < 0 || At(Area) < 0) return;
    Model.SetAreaStorage(Code, At(Area));
    Model.SetAreaPath(Path, At(Area));
  }
  // Sets the storage code alone and makes no call to change the path.
  void SetPassThrough(tAreaHandle Area) override { Model.SetAreaStorage(fastecho::kStoragePassThrough, At(Area)); }
  // The model takes the node first and the area index second, the other way round from this
  // interface.
  void RemoveLink(tAreaHandle Area, tNodeHandle Node) override { Model.RemoveLink(Node, At(Area)); }

  // The whole configuration is one file, so there is one entry: the model's image with its edits,
  // under the name given. Nothing is written here.
  std::vector<tStagedFile> Stage(const tShortString& MainFile) const override { return {{MainFile, Model.Image()}}; }

 private:
  // A group letter as the model names groups ("" for none), and back.
  static tShortString GroupName(char Letter) {
    return Letter == kNoGroup ? tShortString() : tShortString(std::string_view(&Letter, 1));
  }
  // A name that is not exactly one character long, such as "" or "AB", gives kNoGroup.
  static char GroupLetter(const tShortString& Name) { return Name.size() == 1 ? Name.view()[0] : kNoGroup; }
  // The area's index in the model now; -1 for a handle that names none.
  int At(tAreaHandle Area) const { return Model.AreaOfSlot(Area); }

  tFastEchoConfig Model;
};

}  // namespace

std::unique_ptr<tAreaConfig> NewFastEchoAreas() { return std::make_unique<tFastEchoAreas>(); }

// Goes from code to letter to kind: kStorageJam gives 'J', and KindOfType looks that up. A code
// outside the table gives null.
const tBaseKind* KindOfFastEchoStorage(int Code) {
  for (const tStorageKind& S : kStorageKinds) {
    if (S.Code == Code) return KindOfType(S.Letter);
  }
  return nullptr;
}

// The reverse lookup, by the kind's letter. ChangeBase relies on the negative result to turn down
// a kind that has no code here.
int FastEchoStorageOf(const tBaseKind& Kind) {
  for (const tStorageKind& S : kStorageKinds) {
    if (S.Letter == Kind.Letter) return S.Code;
  }
  return -1;
}

}  // namespace torv
