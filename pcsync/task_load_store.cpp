// Tasks between the mail client's _TaskItem and the item record.

#include "item_load_store.h"
#include "item_model_text.h"
#include "mailclient/property_roles.h"

namespace {

using qm::pcsync::ansi_text;
using qm::pcsync::model_text;
namespace role = qm::mailclient::role;

struct text_field {
  int slot;
  HRESULT (_TaskItem::*get)(BSTR*);
  HRESULT (_TaskItem::*put)(BSTR);
};

// The texts in writing order.
const text_field kTexts[] = {
    {item_slot::task_comment, role::task_comment.get, role::task_comment.put},
    {item_slot::task_companies, &_TaskItem::get_Companies, &_TaskItem::put_Companies},
    {item_slot::task_contacts, &_TaskItem::get_ContactNames, &_TaskItem::put_ContactNames},
    {item_slot::task_geo, role::task_geo.get, role::task_geo.put},
    {item_slot::task_resources, role::task_resources.get, role::task_resources.put},
    {item_slot::task_subject, &_TaskItem::get_Subject, &_TaskItem::put_Subject},
};

struct flag_field {
  int slot;
  HRESULT (_TaskItem::*get)(VARIANT_BOOL*);
  HRESULT (_TaskItem::*put)(VARIANT_BOOL);
};

const flag_field kFlags[] = {
    {item_slot::task_complete, &_TaskItem::get_Complete, &_TaskItem::put_Complete},
    {item_slot::task_reminder_set, &_TaskItem::get_ReminderSet, &_TaskItem::put_ReminderSet},
    {item_slot::task_reminder_sound, &_TaskItem::get_ReminderPlaySound, &_TaskItem::put_ReminderPlaySound},
};

// Sets a date from its slot; a slot without a valid date leaves the field
// as it is. False when the setting failed.
bool put_date(const pc_sync_item& item, int slot, _TaskItem* task, HRESULT (_TaskItem::*put)(DATE)) {
  double date = 0;
  if (!item.date(slot, true, date)) return true;
  return SUCCEEDED((task->*put)(date));
}

}  // namespace

bool load_task(pc_sync_item& item, _TaskItem* task) {
  item.reset();
  try {
    item.set_local_date(item_slot::task_due, task->GetDueDate());
    item.set_utc_date(item_slot::task_second_date, role::task_second_date.Get(task));
    item.set_utc_date(item_slot::task_start, task->GetStartDate());
    for (const flag_field& flag : kFlags) {
      VARIANT_BOOL value = 0;
      qm::com::Check((task->*flag.get)(&value));
      item.set_integer(flag.slot, value);
    }
    item.set_integer(item_slot::task_percent_complete, task->GetPercentComplete());
    for (const text_field& text : kTexts) {
      CComBSTR value;
      qm::com::Check((task->*text.get)(&value));
      item.set_text(text.slot, ansi_text(value));
    }
    try {
      const std::string body = ansi_text(task->GetBody());
      if (!body.empty()) item.set_body(item_slot::task_body, body);
    } catch (const _com_error&) {
      // A body that cannot be read is left out.
    }
    item.set_luid(ansi_text(task->GetEntryID()));
    return true;
  } catch (const _com_error&) {
    item.set_luid({});
    return false;
  }
}

bool store_task(const pc_sync_item& item, _TaskItem* task) {
  // Only the values the text holds are set; the first setting that fails
  // ends the store without saving.
  if (!put_date(item, item_slot::task_due, task, &_TaskItem::put_DueDate) ||
      !put_date(item, item_slot::task_second_date, task, role::task_second_date.put) ||
      !put_date(item, item_slot::task_start, task, &_TaskItem::put_StartDate))
    return false;
  for (const flag_field& flag : kFlags) {
    std::int32_t value = 0;
    if (item.integer(flag.slot, value) && FAILED((task->*flag.put)(static_cast<VARIANT_BOOL>(value)))) return false;
  }
  std::int32_t percent = 0;
  if (item.integer(item_slot::task_percent_complete, percent) && FAILED(task->put_PercentComplete(percent)))
    return false;
  for (const text_field& text : kTexts) {
    if (item.has_value(text.slot) && FAILED((task->*text.put)(model_text(item.value(text.slot))))) return false;
  }
  if (item.has_value(item_slot::task_body) && FAILED(task->put_Body(model_text(item.value(item_slot::task_body)))))
    return false;
  return SUCCEEDED(task->raw_Save());
}
