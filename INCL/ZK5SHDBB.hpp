// Database resources (type 14): a database of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHDBB.inl"
#include "ZK5SHQTY.hpp"

struct ZK5_DatabaseResourceTraits {
  static constexpr uint16_t kTypeCode = 14;
  static constexpr uint16_t kDiskLength = 230;
  static constexpr uint16_t kRuntimeLength = 230;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1007;
  static constexpr uint16_t kIconId = 1541;
  static constexpr const char* kTypeName = "ZK5_DatabaseResource";
  static constexpr const char* kDataModule = "ZK5SHDBB";
  static constexpr const char* kInlineModule = "zk5shdbb";
  static constexpr const char* kTemplateName = "ZKDATAB.TEMPLATE";
};

class ZK5_DatabaseResource : public ZK5_QELTypeBase<ZK5_DatabaseResource, ZK5_DatabaseResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_DatabaseResource, ZK5_DatabaseResourceTraits>;

 public:
  static constexpr ZK5_QELField kFields[] = {ZK5_DATABASE_FIELDS(ZK5_QEL_FIELD_ROW)};
  ZK5_DATABASE_FIELDS(ZK5_QEL_FIELD_NAME)

  ZK5_QEL_CONSTRUCTORS(ZK5_DatabaseResource, Base)

  ZK5_DATABASE_FIELDS(ZK5_QEL_ACCESSORS)

  // Disk text 28 at the last take-over of the stored definition, trailing blanks cut.
  const ZK5_String& auxText3() override { return cachedText_; }

  // The database's run-time record is written back with its header.
  void initTypeFlags() override { setFlag(ZK5_ResourceFlags::kRuntimeWritten); }

 protected:
  bool keepsDefinitionMembers() const override { return true; }
  void takeDefinition(const unsigned char* disk) override;

 private:
  ZK5_String cachedText_;
};

static_assert(ZK5_qelFieldsFit(ZK5_DatabaseResource::kFields, ZK5_DatabaseResourceTraits::kDiskLength,
                               ZK5_DatabaseResourceTraits::kRuntimeLength));

using ZK5_DatabaseResourceDiskRecord = ZK5_DatabaseResource::DiskRecord;
using ZK5_DatabaseResourceRuntimeRecord = ZK5_DatabaseResource::RuntimeRecord;
using ZK5_DatabaseResourceRecordView = ZK5_DatabaseResource::RecordView;
using ZK5_DatabaseResourceType = ZK5_QELResourceType<ZK5_DatabaseResource>;
using ZK5_DatabaseResourceFolderElement = ZK5_QELResourceFolderElement;
