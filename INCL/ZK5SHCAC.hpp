// CommunicationAccess resources (type 12): an access to communication, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHCAC.inl"
#include "ZK5SHQTY.hpp"

// Describes resource type 12 to the shared resource template and builds its class from that
// description. The traits supply the type code, record lengths and names as compile-time
// constants, which the base class receives together with the resource class itself. One field
// macro yields both the table and the accessors, and the closing aliases take their record types
// from the finished class.
struct ZK5_CommunicationAccessResourceTraits {
  static constexpr uint16_t kTypeCode = 12;
  static constexpr uint16_t kDiskLength = 72;
  static constexpr uint16_t kRuntimeLength = 124;
  // Differs from the run-time name position, 48, so the two records need separate offsets.
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 48;
  static constexpr uint16_t kTypeNumber = 1022;
  static constexpr uint16_t kIconId = 1540;
  static constexpr const char* kTypeName = "ZK5_CommunicationAccessResource";
  static constexpr const char* kDataModule = "ZK5SHCAC";
  static constexpr const char* kInlineModule = "zk5shcac";
  static constexpr const char* kTemplateName = "ZKCOMMAC.TEMPLATE";
};

class ZK5_CommunicationAccessResource
    : public ZK5_QELTypeBase<ZK5_CommunicationAccessResource, ZK5_CommunicationAccessResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_CommunicationAccessResource, ZK5_CommunicationAccessResourceTraits>;

 public:
  // Expanded from the same list as the accessors below, so a field added there reaches both.
  static constexpr ZK5_QELField kFields[] = {ZK5_COMMUNICATIONACCESS_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_CommunicationAccessResource, Base)

  ZK5_COMMUNICATIONACCESS_FIELDS(ZK5_QEL_ACCESSORS)
};

// A table that fails this check against 72 disk and 124 run-time bytes stops the build.
static_assert(ZK5_qelFieldsFit(ZK5_CommunicationAccessResource::kFields,
                               ZK5_CommunicationAccessResourceTraits::kDiskLength,
                               ZK5_CommunicationAccessResourceTraits::kRuntimeLength));

using ZK5_CommunicationAccessResourceDiskRecord = ZK5_CommunicationAccessResource::DiskRecord;
using ZK5_CommunicationAccessResourceRuntimeRecord = ZK5_CommunicationAccessResource::RuntimeRecord;
using ZK5_CommunicationAccessResourceRecordView = ZK5_CommunicationAccessResource::RecordView;
using ZK5_CommunicationAccessResourceType = ZK5_QELResourceType<ZK5_CommunicationAccessResource>;
using ZK5_CommunicationAccessResourceFolderElement = ZK5_QELResourceFolderElement;
