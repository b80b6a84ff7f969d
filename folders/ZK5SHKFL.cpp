#include "ZK5SHKFL.hpp"

#include "ZK5SHINC.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNOD.hpp"

namespace {

constexpr uint16_t kApplicationIcons[] = {1537, 1560, 0};
constexpr uint16_t kDataIcons[] = {1541, 1549, 1547, 1560, 0};
constexpr uint16_t kDeviceIcons[] = {1560, 1544, 1542, 1546, 1551, 1552, 1553, 1554,
                                     1555, 1556, 1557, 1558, 1559, 0};
constexpr uint16_t kResourceEditorIcons[] = {1560, 1538, 1539, 1540, 1543, 1545, 1548, 1550, 0};

constexpr uint16_t kApplicationTypes[] = {3, 0};
constexpr uint16_t kDataTypes[] = {5, 6, 14, 0};
constexpr uint16_t kDeviceTypes[] = {1, 2, 7, 0};
constexpr uint16_t kResourceEditorTypes[] = {4, 9, 10, 11, 12, 15, 13, 0};

}  // namespace

const ZK5_FolderKindTable ZK5_ApplicationFolder::kKind = {1004, 1561, 1637, 0x101, kApplicationIcons};
const ZK5_FolderKindTable ZK5_DataFolder::kKind = {1005, 1564, 1638, 0x103, kDataIcons};
const ZK5_FolderKindTable ZK5_DeviceFolder::kKind = {1006, 1562, 1640, 0x118, kDeviceIcons};
const ZK5_FolderKindTable ZK5_QELResourceEditorFolder::kKind = {1008, 1563, 1647, 0x107, kResourceEditorIcons};

ZK5_String ZK5_KindFolderWindow::title() { return ZK5_LabelText(kind_.titleLabel); }

ZK5_WindowBase* ZK5_KindFolder::createNotebook() {
  return new ZK5_KindFolderSettingsNotebook(this, notebookPanel(), notebookClassName());
}

ZK5_List<ZK5_ResourceType>& ZK5_KindFolder::resourceTypes() {
  if (resourceTypes_.isEmpty()) {
    for (const uint16_t* code = typeCodes(); *code != 0; ++code) {
      ZK5_ResourceType* type = ZK5_NodeEntity::typeObject(*code);
      if (type == nullptr) continue;
      resourceTypes_.toLast();
      (void)resourceTypes_.append(type);
    }
  }
  return resourceTypes_;
}

ZK5_FolderWindow* ZK5_ApplicationFolder::createFolderWindow() {
  return new ZK5_KindFolderWindow(this, kKind, "ZK5_ApplicationFolderWindow");
}
ZK5_IncludeCriteria* ZK5_ApplicationFolder::createIncludeCriteria() { return new ZK5_ApplicationIncludeCriteria(); }
const uint16_t* ZK5_ApplicationFolder::typeCodes() const { return kApplicationTypes; }

ZK5_FolderWindow* ZK5_DataFolder::createFolderWindow() {
  return new ZK5_KindFolderWindow(this, kKind, "ZK5_DataFolderWindow");
}
ZK5_IncludeCriteria* ZK5_DataFolder::createIncludeCriteria() { return new ZK5_DataIncludeCriteria(); }
const uint16_t* ZK5_DataFolder::typeCodes() const { return kDataTypes; }

ZK5_FolderWindow* ZK5_DeviceFolder::createFolderWindow() {
  return new ZK5_KindFolderWindow(this, kKind, "ZK5_DeviceFolderWindow");
}
ZK5_IncludeCriteria* ZK5_DeviceFolder::createIncludeCriteria() { return new ZK5_DeviceIncludeCriteria(); }
const uint16_t* ZK5_DeviceFolder::typeCodes() const { return kDeviceTypes; }

ZK5_FolderWindow* ZK5_QELResourceEditorFolder::createFolderWindow() {
  return new ZK5_KindFolderWindow(this, kKind, "ZK5_QELResourceEditorFolderWindow");
}
ZK5_IncludeCriteria* ZK5_QELResourceEditorFolder::createIncludeCriteria() {
  return new ZK5_QELResourceEditorIncludeCriteria();
}
const uint16_t* ZK5_QELResourceEditorFolder::typeCodes() const { return kResourceEditorTypes; }
