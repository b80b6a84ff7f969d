// Group resources (type 13): a group of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHGCB.inl"
#include "ZK5SHQTY.hpp"

// Constants handed to the base template as a parameter of their own. The base is instantiated
// while ZK5_GroupResource is still incomplete, so it could not read them from that class at that
// point.
struct ZK5_GroupResourceTraits {
  static constexpr uint16_t kTypeCode = 13;
  static constexpr uint16_t kDiskLength = 66;
  static constexpr uint16_t kRuntimeLength = 66;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1023;
  static constexpr uint16_t kIconId = 1543;
  static constexpr const char* kTypeName = "ZK5_GroupResource";
  static constexpr const char* kDataModule = "ZK5SHGCB";
  static constexpr const char* kInlineModule = "zk5shgcb";
  static constexpr const char* kTemplateName = "ZKGROUP.TEMPLATE";
};

class ZK5_GroupResource : public ZK5_QELTypeBase<ZK5_GroupResource, ZK5_GroupResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_GroupResource, ZK5_GroupResourceTraits>;

 public:
  // Expands the same field list as the accessors below, so a field added to or removed from
  // ZK5_GROUP_FIELDS changes the table and the accessors together.
  static constexpr ZK5_QELField kFields[] = {ZK5_GROUP_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_GroupResource, Base)

  ZK5_GROUP_FIELDS(ZK5_QEL_ACCESSORS)
};

// Checks the field table against both record lengths, 66 each, at compile time: a change to the
// list or a length that breaks the fit stops the build.
static_assert(ZK5_qelFieldsFit(ZK5_GroupResource::kFields, ZK5_GroupResourceTraits::kDiskLength,
                               ZK5_GroupResourceTraits::kRuntimeLength));

using ZK5_GroupResourceDiskRecord = ZK5_GroupResource::DiskRecord;
using ZK5_GroupResourceRuntimeRecord = ZK5_GroupResource::RuntimeRecord;
using ZK5_GroupResourceRecordView = ZK5_GroupResource::RecordView;
using ZK5_GroupResourceType = ZK5_QELResourceType<ZK5_GroupResource>;
using ZK5_GroupResourceFolderElement = ZK5_QELResourceFolderElement;
