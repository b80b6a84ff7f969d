// AliasName resources (type 9): a second name of another environment resource, with its disk and run-time records,
// holders, record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHANB.inl"
#include "ZK5SHQTY.hpp"

// The name of an alias: complete whenever it is not blank (it needs no "." to stand for its
// target), and without node name.
class ZK5_AliasName final : public ZK5_QELResourceName {
 public:
  using ZK5_QELResourceName::ZK5_QELResourceName;
  using ZK5_QELResourceName::operator=;
  bool hasValidBaseName() const override { return hasText(); }
  ZK5_String nodeName() const override { return ZK5_String(); }
};

struct ZK5_AliasNameResourceTraits {
  static constexpr uint16_t kTypeCode = 9;
  static constexpr uint16_t kDiskLength = 64;
  static constexpr uint16_t kRuntimeLength = 64;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1020;
  static constexpr uint16_t kIconId = 1538;
  static constexpr const char* kTypeName = "ZK5_AliasNameResource";
  static constexpr const char* kDataModule = "ZK5SHANB";
  static constexpr const char* kInlineModule = "zk5shanb";
  static constexpr const char* kTemplateName = "ZKALIAS.TEMPLATE";
};

class ZK5_AliasNameResource : public ZK5_QELTypeBase<ZK5_AliasNameResource, ZK5_AliasNameResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_AliasNameResource, ZK5_AliasNameResourceTraits>;

 public:
  static constexpr ZK5_QELField kFields[] = {ZK5_ALIASNAME_FIELDS(ZK5_QEL_FIELD_ROW)};
  ZK5_ALIASNAME_FIELDS(ZK5_QEL_FIELD_NAME)

  ZK5_QEL_CONSTRUCTORS(ZK5_AliasNameResource, Base)

  ZK5_ALIASNAME_FIELDS(ZK5_QEL_ACCESSORS)

  // Empty until first set, then 17 characters, blank padded.
  const ZK5_String& targetName() const { return targetName_; }
  // Sets the member and, when the stored definition is held, its field (a text longer than the
  // field is refused there, after the member took its first 17 characters).
  void setTargetName(const ZK5_String& target);

  // The alias's run-time record is never read.
  void initTypeFlags() override { setFlag(ZK5_ResourceFlags::kRuntimeNotRead); }
  ZK5_ResourceName* makeName() const override { return new ZK5_AliasName(); }

 protected:
  bool keepsDefinitionMembers() const override { return true; }
  void takeDefinition(const unsigned char* disk) override;

 private:
  ZK5_String targetName_;
};

static_assert(ZK5_qelFieldsFit(ZK5_AliasNameResource::kFields, ZK5_AliasNameResourceTraits::kDiskLength,
                               ZK5_AliasNameResourceTraits::kRuntimeLength));

using ZK5_AliasNameResourceDiskRecord = ZK5_AliasNameResource::DiskRecord;
using ZK5_AliasNameResourceRuntimeRecord = ZK5_AliasNameResource::RuntimeRecord;
using ZK5_AliasNameResourceRecordView = ZK5_AliasNameResource::RecordView;
using ZK5_AliasNameResourceType = ZK5_QELResourceType<ZK5_AliasNameResource>;
using ZK5_AliasNameResourceFolderElement = ZK5_QELResourceFolderElement;
