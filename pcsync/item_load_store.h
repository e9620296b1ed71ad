#pragma once

// Between the mail client's items and the item record: load_* reads an
// item's properties into the record's slots (the record is reset first and
// the item's EntryID goes last into slot 71), store_* writes the slots of a
// parsed text into an item and saves it.
//
// A load ends at the first property read that fails, leaving slot 71 empty,
// so the store sees an unreadable item by its missing LUID; a refused body
// (and, for contacts, refused e-mail addresses) is left out and the load goes
// on. A store returns true only when the item was saved.

#include <cstdint>

#include "address_read_retry.h"
#include "appointment_checksum.h"
#include "mailclient/object_model.h"
#include "pc_sync_item.h"

bool load_contact(pc_sync_item& item, _ContactItem* contact, address_read_retry& addresses);
// `fresh`: the contact was just made and holds nothing, so the fields the
// text leaves empty are not read to see whether they need clearing.
bool store_contact(const pc_sync_item& item, _ContactItem* contact, bool fresh = false);

bool load_task(pc_sync_item& item, _TaskItem* task);
bool store_task(const pc_sync_item& item, _TaskItem* task);

// Also gives the values the calendar's change stamp is computed from.
bool load_appointment(pc_sync_item& item, _AppointmentItem* appointment, appointment_values& values);
bool store_appointment(const pc_sync_item& item, _AppointmentItem* appointment);

// The change stamp of contacts and tasks: the low 32 bits of the bit
// pattern of the item's last-modification time.
std::uint32_t modification_stamp(double last_modification_time);
