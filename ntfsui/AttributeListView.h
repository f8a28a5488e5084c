// The attribute-list view: the entries of an $ATTRIBUTE_LIST value, one line
// each (type, id, name, the MFT record that holds the attribute, its first
// VCN). A resident list is read from its MFT record, a non-resident one as
// its data; any other object's records are read as bare lists. Enter opens
// the attribute an entry names.
#pragma once

#include <cstdint>

#include "viewer/ObjectView.h"

// The most of a non-resident list that the view reads: a list is a few
// entries per extension record, never near this, whatever its sizes say.
inline constexpr int32_t MaxAttributeListBytes = MaxBufferedRecord;

class AttributeListView final : public ObjectView {
 public:
  AttributeListView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  // One record holding the whole list for an attribute; the descriptor's
  // records otherwise.
  int32_t RecordCount() override;
  int32_t RecordSize(int32_t record) override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;

  // The entry under the cursor: the MFT record that holds its attribute
  // (-1 without an entry) and the attribute's id.
  int32_t EntryRecordNumber = -1;
  uint16_t EntryAttrId = 0;

 private:
  bool ResidentList() const;
  // Where the list lies in a record's bytes: the offset of its attribute
  // record for a resident list, WholeRecord when the bytes are the list.
  int32_t ListAttribute() const;
  // The bytes of a record that hold list entries.
  int32_t ListBytes(int32_t size) const;
};

ObjectView* NewAttributeListView(const Rect& bounds, ObjectDescriptor& descriptor);
