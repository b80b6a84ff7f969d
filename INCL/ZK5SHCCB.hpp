// Communication resources (type 11): a communication resource, the way to a partner node, with its disk and run-time
// records, holders, record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHCCB.inl"
#include "ZK5SHQTY.hpp"

// The name of a communication resource, "PARTNER.LOCAL": the partner node comes first, so the
// two parts of an environment name change places and nodeName answers the partner.
class ZK5_CommunicationResourceName final : public ZK5_QELResourceName {
 public:
  using ZK5_QELResourceName::ZK5_QELResourceName;
  using ZK5_QELResourceName::operator=;
  ZK5_String baseName() const override { return ZK5_QELResourceName::nodeName(); }
  ZK5_String nodeName() const override { return ZK5_QELResourceName::baseName(); }
};

struct ZK5_CommunicationResourceTraits {
  static constexpr uint16_t kTypeCode = 11;
  static constexpr uint16_t kDiskLength = 186;
  static constexpr uint16_t kRuntimeLength = 282;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1021;
  static constexpr uint16_t kIconId = 1539;
  static constexpr const char* kTypeName = "ZK5_CommunicationResource";
  static constexpr const char* kDataModule = "ZK5SHCCB";
  static constexpr const char* kInlineModule = "zk5shccb";
  static constexpr const char* kTemplateName = "ZKCOMM.TEMPLATE";
};

class ZK5_CommunicationResource : public ZK5_QELTypeBase<ZK5_CommunicationResource, ZK5_CommunicationResourceTraits>,
                                  public ZK5_PartnerLink {
  using Base = ZK5_QELTypeBase<ZK5_CommunicationResource, ZK5_CommunicationResourceTraits>;

 public:
  static constexpr ZK5_QELField kFields[] = {ZK5_COMMUNICATION_FIELDS(ZK5_QEL_FIELD_ROW)};
  ZK5_COMMUNICATION_FIELDS(ZK5_QEL_FIELD_NAME)

  ZK5_QEL_CONSTRUCTORS(ZK5_CommunicationResource, Base)

  ZK5_COMMUNICATION_FIELDS(ZK5_QEL_ACCESSORS)

  // Bit 5 of disk word 6 (0 or 1) and disk word 82 at the last take-over of the stored
  // definition; edits leave them alone.
  uint16_t cachedFlag20() const override { return cachedFlag20_; }
  uint16_t cachedWord82() const override { return cachedWord82_; }

  ZK5_ResourceName* makeName() const override { return new ZK5_CommunicationResourceName(); }

 protected:
  bool keepsDefinitionMembers() const override { return true; }
  void takeDefinition(const unsigned char* disk) override;

 private:
  uint16_t cachedFlag20_ = 0;
  uint16_t cachedWord82_ = 0;
};

static_assert(ZK5_qelFieldsFit(ZK5_CommunicationResource::kFields, ZK5_CommunicationResourceTraits::kDiskLength,
                               ZK5_CommunicationResourceTraits::kRuntimeLength));

using ZK5_CommunicationResourceDiskRecord = ZK5_CommunicationResource::DiskRecord;
using ZK5_CommunicationResourceRuntimeRecord = ZK5_CommunicationResource::RuntimeRecord;
using ZK5_CommunicationResourceRecordView = ZK5_CommunicationResource::RecordView;
using ZK5_CommunicationResourceType = ZK5_QELResourceType<ZK5_CommunicationResource>;
using ZK5_CommunicationResourceFolderElement = ZK5_QELResourceFolderElement;
