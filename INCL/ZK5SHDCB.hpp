// Device resources (type 2): a device of the environment (not of the device layer), with its disk and run-time records,
// holders, record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHDCB.inl"
#include "ZK5SHQTY.hpp"

// Feeds the device type's constants to the shared resource base at compile time; the class adds a
// field table and accessors and overrides nothing itself, so its behaviour comes from that base.
// Disk and run-time records have the same length, 154.
struct ZK5_DeviceResourceTraits {
  static constexpr uint16_t kTypeCode = 2;
  static constexpr uint16_t kDiskLength = 154;
  static constexpr uint16_t kRuntimeLength = 154;
  static constexpr uint16_t kDiskName = 48;
  static constexpr uint16_t kRuntimeName = 48;
  static constexpr uint16_t kTypeNumber = 1009;
  static constexpr uint16_t kIconId = 1542;
  static constexpr const char* kTypeName = "ZK5_DeviceResource";
  static constexpr const char* kDataModule = "ZK5SHDCB";
  static constexpr const char* kInlineModule = "zk5shdcb";
  static constexpr const char* kTemplateName = "ZKDEVICE.TEMPLATE";
};

class ZK5_DeviceResource : public ZK5_QELTypeBase<ZK5_DeviceResource, ZK5_DeviceResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_DeviceResource, ZK5_DeviceResourceTraits>;

 public:
  // Expanded from the same list as the accessors below, so a field is added or changed in the list
  // alone. It must stay constexpr, because the assertion after the class reads it during
  // compilation.
  static constexpr ZK5_QELField kFields[] = {ZK5_DEVICE_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_DeviceResource, Base)

  ZK5_DEVICE_FIELDS(ZK5_QEL_ACCESSORS)
};

// A field table that fails the check against either record length stops the build, so change
// lengths and field list together.
static_assert(ZK5_qelFieldsFit(ZK5_DeviceResource::kFields, ZK5_DeviceResourceTraits::kDiskLength,
                               ZK5_DeviceResourceTraits::kRuntimeLength));

using ZK5_DeviceResourceDiskRecord = ZK5_DeviceResource::DiskRecord;
using ZK5_DeviceResourceRuntimeRecord = ZK5_DeviceResource::RuntimeRecord;
using ZK5_DeviceResourceRecordView = ZK5_DeviceResource::RecordView;
using ZK5_DeviceResourceType = ZK5_QELResourceType<ZK5_DeviceResource>;
using ZK5_DeviceResourceFolderElement = ZK5_QELResourceFolderElement;
