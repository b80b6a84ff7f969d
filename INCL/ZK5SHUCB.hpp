// UserInterface resources (type 15): a user-interface resource of the node, with its disk and run-time records,
// holders, record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHQTY.hpp"
#include "ZK5SHUCB.inl"

// Defines one resource kind almost entirely at compile time. The traits hold its codes, record
// lengths, name offsets and names, and the resource class hands both itself and these traits to a
// shared base template. The disk, run-time and view types are then named through that class.
struct ZK5_UserInterfaceResourceTraits {
  static constexpr uint16_t kTypeCode = 15;
  // The two record forms agree here in length (482) and name offset (10), but each has its own
  // constant because the layout check takes both lengths separately.
  static constexpr uint16_t kDiskLength = 482;
  static constexpr uint16_t kRuntimeLength = 482;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1026;
  static constexpr uint16_t kIconId = 1550;
  static constexpr const char* kTypeName = "ZK5_UserInterfaceResource";
  static constexpr const char* kDataModule = "ZK5SHUCB";
  static constexpr const char* kInlineModule = "zk5shucb";
  static constexpr const char* kTemplateName = "ZKUI.TEMPLATE";
};

class ZK5_UserInterfaceResource : public ZK5_QELTypeBase<ZK5_UserInterfaceResource, ZK5_UserInterfaceResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_UserInterfaceResource, ZK5_UserInterfaceResourceTraits>;

 public:
  // The same field list is expanded again below as accessors, so a field added to or removed from
  // it changes table and accessors together.
  static constexpr ZK5_QELField kFields[] = {ZK5_USERINTERFACE_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_UserInterfaceResource, Base)

  ZK5_USERINTERFACE_FIELDS(ZK5_QEL_ACCESSORS)
};

// A false result stops the build, so a changed field list or length is tested before any record is
// used.
static_assert(ZK5_qelFieldsFit(ZK5_UserInterfaceResource::kFields, ZK5_UserInterfaceResourceTraits::kDiskLength,
                               ZK5_UserInterfaceResourceTraits::kRuntimeLength));

using ZK5_UserInterfaceResourceDiskRecord = ZK5_UserInterfaceResource::DiskRecord;
using ZK5_UserInterfaceResourceRuntimeRecord = ZK5_UserInterfaceResource::RuntimeRecord;
using ZK5_UserInterfaceResourceRecordView = ZK5_UserInterfaceResource::RecordView;
using ZK5_UserInterfaceResourceType = ZK5_QELResourceType<ZK5_UserInterfaceResource>;
using ZK5_UserInterfaceResourceFolderElement = ZK5_QELResourceFolderElement;
