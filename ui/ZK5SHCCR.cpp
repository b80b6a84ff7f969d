// Control creation: a window does not declare its controls. When it opens it asks the server for its
// panel's control list and makes one object per control, chosen by the control's type code.
#include <algorithm>
#include <unordered_set>

#include "ZK5SHBAS.hpp"
#include "ZK5SHCHK.hpp"
#include "ZK5SHDDL.hpp"
#include "ZK5SHCNB.hpp"
#include "ZK5SHCTL.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHMNU.hpp"
#include "ZK5SHSYS.hpp"
#include "ZK5SHTXT.hpp"

namespace {

constexpr uint16_t kEntryListAction = ZK5_UI_ACTION_ENTRIES;

void appendEntries(std::vector<ZK5_ControlEntry>& entries, const void* reply, uint16_t count) {
  if (reply == nullptr) return;
  // The reply holds as many entries as its 16-bit count says (a container may list more than 16 384).
  for (uint32_t i = 0; i < count; ++i) {
    ZK5_ControlEntry entry;
    entry.type = ZK5_getU16(reply, i * ZK5_UI_REPLY_ENTRY_SIZE + ZK5_UI_REPLY_ENTRY_TYPE);
    entry.id = ZK5_getU16(reply, i * ZK5_UI_REPLY_ENTRY_SIZE + ZK5_UI_REPLY_ENTRY_ID);
    entries.push_back(entry);
  }
}

}  // namespace

ZK5_Control* ZK5_Window::createControl(uint16_t type, uint16_t controlId, ZK5_Window* parent) {
  // Every code with a class gets its object; the container's class belongs to the folders above and
  // comes through a framework hook. A code without a class gets none.
  switch (type) {
    case 0x0a:
      if (auto* create = ZK5_windowFrameworkHooks().createContainer) return create(parent, controlId);
      ZK5_recordInternalError("ZK5SHCCR", __LINE__);
      return nullptr;
    case 0x01:
      return new ZK5_CheckBoxControl(parent, controlId);
    case 0x04:
    case 0x06:
    case 0x07:
      return new ZK5_DropDownListControl(parent, controlId);
    case ZK5_NotebookControl::kTypeCode:
      return new ZK5_NotebookControl(parent, controlId);
    case 0x14:
      return new ZK5_RadioGroupControl(parent, controlId);
    case 0x17:
      return new ZK5_ListBoxControl(parent, controlId);
    case 0x11:
      return new ZK5_EntryFieldControl(parent, controlId);
    case 0x1c:
      return new ZK5_TextVariantControl(parent, controlId);
    case 0x1d:
    case 0x1e:
      return new ZK5_BasicControl(parent, controlId);
    case 0x25:
      return new ZK5_StaticTextControl(parent, controlId);
    case 0x28:
      if (controlId == kMenuBarId) return new ZK5_MenuControl(parent, controlId);
      if (controlId == kSystemMenuId) return new ZK5_SystemMenuControl(parent, controlId);
      return nullptr;
    case 0x2c:
      return new ZK5_MultEntryFieldControl(parent, controlId);
    default:
      return nullptr;
  }
}

void ZK5_Window::queryControlList(std::vector<ZK5_ControlEntry>& entries, uint16_t id) {
  const uint16_t controlId = id == windowId() ? 0 : id;
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, kEntryListAction, controlId);
  query.execute();
  appendEntries(entries, query.replyData(), query.replyCount());
}

void ZK5_Window::listControlEntries(std::vector<ZK5_ControlEntry>& entries, uint16_t controlId, uint16_t item) {
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters[ZK5_UI_PARAMETERS_SIZE] = {};
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_QUERY);
  ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
  ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, controlId == windowId() ? 0 : controlId);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ITEM, item);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, kEntryListAction);
  (void)uiConnection()->panelAction(*this, block);
  void* reply = ZK5_getPointer(parameters, ZK5_UI_PARAM_DATA);
  appendEntries(entries, reply, ZK5_getU16(parameters, ZK5_UI_PARAM_COUNT));
  if (reply != nullptr) ZK5_freeServiceBuffer(reply);
}

void ZK5_Window::listMenuEntries(std::vector<ZK5_ControlEntry>& entries, uint16_t pullDown) {
  std::unordered_set<uint16_t> listed{pullDown};
  listControlEntries(entries, kMenuBarId, pullDown);
  // The list grows while it is walked.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].type != ZK5_UI_ENTRY_SUBMENU || !listed.insert(entries[i].id).second) continue;
    listControlEntries(entries, kMenuBarId, entries[i].id);
  }
}

void ZK5_Window::createControls() {
  std::vector<ZK5_ControlEntry> entries;
  ZK5_List<ZK5_Control>& controls = controlList();
  queryControlList(entries, windowId());
  for (const ZK5_ControlEntry& entry : entries) {
    ZK5_Control* control = createControl(entry.type, entry.id, this);
    if (control == nullptr) continue;
    controls.toLast();
    (void)controls.append(control);
  }
  registerWindowExits();
}
