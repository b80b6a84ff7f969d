// Message resources (type 4): a message resource of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHMCB.inl"
#include "ZK5SHQTY.hpp"

// Describes the type 4 message resource to the shared located-type template: the traits struct
// supplies codes, record lengths and names as compile-time constants, and the class passes itself
// and those traits to its base. One field list is expanded three times in the class, for the field
// table, the field names and the accessors, so a field is added or changed in that list alone. The
// aliases at the end give the template's nested types names of their own.
struct ZK5_MessageResourceTraits {
  static constexpr uint16_t kTypeCode = 4;
  static constexpr uint16_t kDiskLength = 96;
  static constexpr uint16_t kRuntimeLength = 96;
  static constexpr uint16_t kDiskName = 48;
  static constexpr uint16_t kRuntimeName = 48;
  static constexpr uint16_t kTypeNumber = 1024;
  static constexpr uint16_t kIconId = 1545;
  static constexpr const char* kTypeName = "ZK5_MessageResource";
  static constexpr const char* kDataModule = "ZK5SHMCB";
  static constexpr const char* kInlineModule = "zk5shmcb";
  static constexpr const char* kTemplateName = "ZKMSG.TEMPLATE";
};

class ZK5_MessageResource : public ZK5_QELLocatedTypeBase<ZK5_MessageResource, ZK5_MessageResourceTraits> {
  using Base = ZK5_QELLocatedTypeBase<ZK5_MessageResource, ZK5_MessageResourceTraits>;

 public:
  static constexpr ZK5_QELField kFields[] = {ZK5_MESSAGE_FIELDS(ZK5_QEL_FIELD_ROW)};
  ZK5_MESSAGE_FIELDS(ZK5_QEL_FIELD_NAME)

  ZK5_QEL_CONSTRUCTORS(ZK5_MessageResource, Base)

  ZK5_MESSAGE_FIELDS(ZK5_QEL_ACCESSORS)

  void copyFromRuntimeRecord(ZK5_RecordHolder& holder) override;

 protected:
  // A constant answer, independent of what the object has loaded.
  bool keepsDefinitionMembers() const override { return true; }
  void takeDefinition(const unsigned char* disk) override;
};

// Checks the field table against both record lengths, 96 each, while compiling, so a changed row
// or length that does not pass stops the build.
static_assert(ZK5_qelFieldsFit(ZK5_MessageResource::kFields, ZK5_MessageResourceTraits::kDiskLength,
                               ZK5_MessageResourceTraits::kRuntimeLength));

using ZK5_MessageResourceDiskRecord = ZK5_MessageResource::DiskRecord;
using ZK5_MessageResourceRuntimeRecord = ZK5_MessageResource::RuntimeRecord;
using ZK5_MessageResourceRecordView = ZK5_MessageResource::RecordView;
using ZK5_MessageResourceType = ZK5_QELResourceType<ZK5_MessageResource>;
using ZK5_MessageResourceFolderElement = ZK5_QELResourceFolderElement;
