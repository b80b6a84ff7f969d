/*
 * Builds the folders that differ mainly in their data: one constant table per kind feeds a shared
 * window class, a shared settings notebook and a shared list of resource types. A kind adds code
 * of its own where a table isn't enough, as the application folder does for its command that makes
 * a new application. The list of resource types is built from the table's codes on request and
 * then kept in the folder.
 */
#include "ZK5SHKFL.hpp"

#include "ZK5SHINC.hpp"
#include "ZK5SHINW.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// The arrays are passed on as bare pointers without a length, so each needs its closing 0. A new
// entry goes before that 0.
constexpr uint16_t kApplicationIcons[] = {1537, 1560, 0};
constexpr uint16_t kDataIcons[] = {1541, 1549, 1547, 1560, 0};
constexpr uint16_t kDeviceIcons[] = {1560, 1544, 1542, 1546, 1551, 1552, 1553, 1554,
                                     1555, 1556, 1557, 1558, 1559, 0};
constexpr uint16_t kResourceEditorIcons[] = {1560, 1538, 1539, 1540, 1543, 1545, 1548, 1550, 0};

constexpr uint16_t kApplicationTypes[] = {3, 0};
constexpr uint16_t kDataTypes[] = {5, 6, 14, 0};
constexpr uint16_t kDeviceTypes[] = {1, 2, 7, 0};
// The order of the codes becomes the order of resourceTypes(), so type 15 comes before type 13
// there.
constexpr uint16_t kResourceEditorTypes[] = {4, 9, 10, 11, 12, 15, 13, 0};

}  // namespace

const ZK5_FolderKindTable ZK5_ApplicationFolder::kKind = {
    1004, 1561, ZK5_label("applicationsTitle"), 0x101, kApplicationIcons, "ZK5_ApplicationFolderWindow",
    1040, "ZK5_ApplicationFolderSettingsFSAPNB", kApplicationTypes};
const ZK5_FolderKindTable ZK5_DataFolder::kKind = {
    1005, 1564, ZK5_label("dataTitle"), 0x103, kDataIcons, "ZK5_DataFolderWindow",
    1045, "ZK5_DataFolderSettingsFSDANB", kDataTypes};
const ZK5_FolderKindTable ZK5_DeviceFolder::kKind = {
    1006, 1562, ZK5_label("devicesTitle"), 0x118, kDeviceIcons, "ZK5_DeviceFolderWindow",
    1050, "ZK5_DeviceFolderSettingsFSDVNB", kDeviceTypes};
const ZK5_FolderKindTable ZK5_QELResourceEditorFolder::kKind = {
    1008, 1563, ZK5_label("resourceEditorTitle"), 0x107, kResourceEditorIcons, "ZK5_QELResourceEditorFolderWindow",
    1055, "ZK5_QELResourceEditorFolderSettingsFSRENB", kResourceEditorTypes};

ZK5_String ZK5_KindFolderWindow::title() { return ZK5_LabelText(kind_.titleLabel); }

ZK5_FolderWindow* ZK5_KindFolder::createFolderWindow() { return new ZK5_KindFolderWindow(this, kind_); }

ZK5_FolderWindow* ZK5_ApplicationFolder::createFolderWindow() { return new ZK5_ApplicationFolderWindow(this); }

void ZK5_ApplicationFolderWindow::initWindow() {
  ZK5_KindFolderWindow::initWindow();
  ZK5_WindowHandlerOf<ZK5_ApplicationFolderWindow> handler(this, &ZK5_ApplicationFolderWindow::newApplication,
                                                           kMenuBarId);
  handler.setEvent(kNewApplication);
  addHandler(handler);
}

void ZK5_ApplicationFolderWindow::newApplication() {
  // This is the code that kApplicationTypes lists too. While it has no type object the command
  // ends without asking for a template.
  ZK5_ResourceType* type = ZK5_NodeEntity::typeObject(3);
  if (type == nullptr) return;
  (void)createFromTemplate(ZK5_templateManager()->createFromTemplate(0, type->typeObject()));
}

ZK5_WindowBase* ZK5_KindFolder::createNotebook() { return new ZK5_KindFolderSettingsNotebook(this, kind_); }

ZK5_PageWindow* ZK5_KindFolderSettingsNotebook::createPage(uint16_t pageId) {
  // Page creation needs the folder itself, so a model of another class gives no page.
  auto* folder = dynamic_cast<ZK5_Folder*>(model());
  return folder != nullptr ? ZK5_createIncludePage(*folder, pageId) : nullptr;
}

ZK5_List<ZK5_ResourceType>& ZK5_KindFolder::resourceTypes() {
  // An empty list counts as not yet built: if none of the codes had a type object, the next call
  // tries again.
  if (resourceTypes_.isEmpty()) {
    for (const uint16_t* code = kind_.typeCodes; *code != 0; ++code) {
      ZK5_ResourceType* type = ZK5_NodeEntity::typeObject(*code);
      // A code without a type object is left out rather than stored as null. With codes 5, 6, 14
      // and no object for 6, the list holds the types of 5 and 14.
      if (type == nullptr) continue;
      resourceTypes_.toLast();
      (void)resourceTypes_.append(type);
    }
  }
  return resourceTypes_;
}
