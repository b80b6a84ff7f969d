// Line resources (type 1): a line of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHLCB.inl"
#include "ZK5SHQTY.hpp"

// Every member is a compile-time constant, so the struct serves purely as a template argument and
// no object of it is needed.
struct ZK5_LineResourceTraits {
  static constexpr uint16_t kTypeCode = 1;
  // The disk and run-time lengths are equal here but stay separate constants, because the field
  // check below takes each one.
  static constexpr uint16_t kDiskLength = 152;
  static constexpr uint16_t kRuntimeLength = 152;
  static constexpr uint16_t kDiskName = 10;
  static constexpr uint16_t kRuntimeName = 10;
  static constexpr uint16_t kTypeNumber = 1010;
  static constexpr uint16_t kIconId = 1544;
  static constexpr const char* kTypeName = "ZK5_LineResource";
  static constexpr const char* kDataModule = "ZK5SHLCB";
  static constexpr const char* kInlineModule = "zk5shlcb";
  static constexpr const char* kTemplateName = "ZKLINE.TEMPLATE";
};

// The class passes itself to its base as a template argument, so the base can work with the
// concrete type at compile time.
class ZK5_LineResource : public ZK5_QELTypeBase<ZK5_LineResource, ZK5_LineResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_LineResource, ZK5_LineResourceTraits>;

 public:
  // The same field list is expanded again below for the accessors, so a field added to the list
  // reaches both the table and the accessors.
  static constexpr ZK5_QELField kFields[] = {ZK5_LINE_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_LineResource, Base)

  ZK5_LINE_FIELDS(ZK5_QEL_ACCESSORS)
};

// A false result stops the build, so changes to the fields or to either length are checked before
// the program can run.
static_assert(ZK5_qelFieldsFit(ZK5_LineResource::kFields, ZK5_LineResourceTraits::kDiskLength,
                               ZK5_LineResourceTraits::kRuntimeLength));

using ZK5_LineResourceDiskRecord = ZK5_LineResource::DiskRecord;
using ZK5_LineResourceRuntimeRecord = ZK5_LineResource::RuntimeRecord;
using ZK5_LineResourceRecordView = ZK5_LineResource::RecordView;
using ZK5_LineResourceType = ZK5_QELResourceType<ZK5_LineResource>;
using ZK5_LineResourceFolderElement = ZK5_QELResourceFolderElement;
