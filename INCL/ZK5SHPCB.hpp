// Printer resources (type 7): a printer of the node, with its disk and run-time records, holders,
// record view, type object and folder element.
#pragma once

#include <cstdint>

#include "ZK5SHPCB.inl"
#include "ZK5SHQTY.hpp"

// Binds the printer resource to the shared resource template: the traits supply its numbers and
// names, and one field list is expanded twice in the class, into a table of rows and into
// accessors. A compile-time check then measures that table against both record lengths.
struct ZK5_PrinterResourceTraits {
  static constexpr uint16_t kTypeCode = 7;
  static constexpr uint16_t kDiskLength = 108;
  static constexpr uint16_t kRuntimeLength = 108;
  static constexpr uint16_t kDiskName = 48;
  static constexpr uint16_t kRuntimeName = 48;
  static constexpr uint16_t kTypeNumber = 1008;
  static constexpr uint16_t kIconId = 1546;
  static constexpr const char* kTypeName = "ZK5_PrinterResource";
  static constexpr const char* kDataModule = "ZK5SHPCB";
  static constexpr const char* kInlineModule = "zk5shpcb";
  static constexpr const char* kTemplateName = "ZKPRINT.TEMPLATE";
};

// The class passes itself to its base, which is instantiated while this class is still incomplete;
// the base can therefore reach kFields only from code instantiated later, such as member function
// bodies.
class ZK5_PrinterResource : public ZK5_QELTypeBase<ZK5_PrinterResource, ZK5_PrinterResourceTraits> {
  using Base = ZK5_QELTypeBase<ZK5_PrinterResource, ZK5_PrinterResourceTraits>;

 public:
  // Shares its list with the accessors below, so a field added there gains both.
  static constexpr ZK5_QELField kFields[] = {ZK5_PRINTER_FIELDS(ZK5_QEL_FIELD_ROW)};

  ZK5_QEL_CONSTRUCTORS(ZK5_PrinterResource, Base)

  ZK5_PRINTER_FIELDS(ZK5_QEL_ACCESSORS)
};

// Breaks the build if the table fails the check against 108 for either record.
static_assert(ZK5_qelFieldsFit(ZK5_PrinterResource::kFields, ZK5_PrinterResourceTraits::kDiskLength,
                               ZK5_PrinterResourceTraits::kRuntimeLength));

using ZK5_PrinterResourceDiskRecord = ZK5_PrinterResource::DiskRecord;
using ZK5_PrinterResourceRuntimeRecord = ZK5_PrinterResource::RuntimeRecord;
using ZK5_PrinterResourceRecordView = ZK5_PrinterResource::RecordView;
using ZK5_PrinterResourceType = ZK5_QELResourceType<ZK5_PrinterResource>;
using ZK5_PrinterResourceFolderElement = ZK5_QELResourceFolderElement;
