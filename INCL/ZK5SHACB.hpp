// Application resources (type 3): an application program of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHACB.inl"
#include "ZK5SHQTY.hpp"

struct ZK5_ApplicationResourceTraits {
  static constexpr uint16_t kTypeCode = 3;
  static constexpr uint16_t kDiskLength = 166;
  static constexpr uint16_t kRuntimeLength = 80;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 52;
  static constexpr uint16_t kTypeNumber = 1004;
  static constexpr uint16_t kIconId = 1537;
  static constexpr const char* kTypeName = "ZK5_ApplicationResource";
  static constexpr const char* kDataModule = "ZK5SHACB";
  static constexpr const char* kInlineModule = "zk5shacb";
  static constexpr const char* kTemplateName = "ZKAPP.TEMPLATE";
};

class ZK5_ApplicationResource : public ZK5_QELLocatedTypeBase<ZK5_ApplicationResource, ZK5_ApplicationResourceTraits>,
                                public ZK5_ApplicationNumbers {
  using Base = ZK5_QELLocatedTypeBase<ZK5_ApplicationResource, ZK5_ApplicationResourceTraits>;

 public:
  static constexpr ZK5_QELField kFields[] = {ZK5_APPLICATION_FIELDS(ZK5_QEL_FIELD_ROW)};
  ZK5_APPLICATION_FIELDS(ZK5_QEL_FIELD_NAME)

  ZK5_QEL_CONSTRUCTORS(ZK5_ApplicationResource, Base)

  ZK5_APPLICATION_FIELDS(ZK5_QEL_ACCESSORS)

  // Words 136 and 140 and the two texts that the folder shows, taken from the stored definition.
  uint16_t number136() const override { return number136_; }
  void setNumber136(uint16_t number) { number136_ = number; }
  uint16_t number140() const override { return number140_; }
  void setNumber140(uint16_t number) { number140_ = number; }
  const ZK5_String& auxText1() override { return auxText1_; }
  const ZK5_String& auxText2() override { return auxText2_; }

  ZK5_Object* createFolderElement() override;
  void copyFromRuntimeRecord(ZK5_RecordHolder& holder) override;
  // Keeps the copy's words 136 and 140 unique among the node's applications (see the module).
  ZK5_Resource* prepareCopy(ZK5_Resource* copy) override;

 protected:
  bool keepsDefinitionMembers() const override { return true; }
  void takeDefinition(const unsigned char* disk) override;

 private:
  uint16_t number136_ = 0;
  uint16_t number140_ = 0;
  ZK5_String auxText1_;
  ZK5_String auxText2_;
};

static_assert(ZK5_qelFieldsFit(ZK5_ApplicationResource::kFields, ZK5_ApplicationResourceTraits::kDiskLength,
                               ZK5_ApplicationResourceTraits::kRuntimeLength));

using ZK5_ApplicationResourceDiskRecord = ZK5_ApplicationResource::DiskRecord;
using ZK5_ApplicationResourceRuntimeRecord = ZK5_ApplicationResource::RuntimeRecord;
using ZK5_ApplicationResourceRecordView = ZK5_ApplicationResource::RecordView;
using ZK5_ApplicationResourceType = ZK5_QELResourceType<ZK5_ApplicationResource>;

// The application's line in a folder: its program texts and its two numbers as detail columns.
class ZK5_ApplicationResourceFolderElement final : public ZK5_QELResourceFolderElement {
 public:
  explicit ZK5_ApplicationResourceFolderElement(ZK5_ApplicationResource& resource)
      : ZK5_QELResourceFolderElement(resource), application_(resource) {}
  const ZK5_String* column9240Text() override { return &application_.auxText1(); }
  const ZK5_String* column9250Text() override { return &application_.auxText2(); }
  uint16_t column9260Value() override { return application_.number136(); }
  uint16_t column9270Value() override { return application_.number140(); }

 private:
  ZK5_ApplicationResource& application_;
};
