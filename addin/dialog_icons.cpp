/*
 * Builds the image lists for the wizard's and options window's lists from the module's icon
 * resources, each icon found at kFirstIconResource plus its TIconResource offset.
 */
#include "addin/dialog_icons.h"

#include "platform/win/resources.h"
#include "resources/resource_ids.h"

namespace qb {

namespace {

void AddIcon(ui::TImageList* list, const char* name, TIconResource icon) {
  list->Add(name, win::ModuleResource(kFirstIconResource + icon));
}

}  // namespace

ui::TImageList* CreateItemsImageList(ui::TComponent* Owner) {
  auto* list = new ui::TImageList(Owner, 16, 16);
  list->Name = "ItemsIL";
  // Added in TItemsImage order, so each enum value is the index of its image.
  AddIcon(list, "CalDAV_calendar_16px", irCalDAVCalendar);
  AddIcon(list, "CalDAV_task_16px", irCalDAVTask);
  AddIcon(list, "CardDAV_16px", irCardDAV);
  AddIcon(list, "Calendar", irCalendar);
  AddIcon(list, "Task", irTask);
  AddIcon(list, "Contact", irContact);
  AddIcon(list, "do_not_sync", irDoNotSync);
  return list;
}

ui::TImageList* CreateStepImageList(ui::TComponent* Owner) {
  // 12 x 12, with the step mark at index 0.
  auto* list = new ui::TImageList(Owner, 12, 12);
  list->Name = "ImageList1";
  AddIcon(list, "step_current", irStepCurrent);
  return list;
}

}  // namespace qb
