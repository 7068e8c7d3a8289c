#pragma once
// The icons of the wizard's and the options window's lists and grids, from the module's
// resources.

#include "platform/ui/image_list.h"

namespace qb {

// The images of the collection rows and the folder lists, 16 x 16, by index.
enum TItemsImage {
  iiServerCalendar,  // a server collection of events
  iiServerTasks,     // a server collection of tasks only
  iiServerAddrBook,
  iiCalendarFolder,
  iiTaskFolder,
  iiContactFolder,
  iiDoNotSync  // entry 0 of a folder list: not synchronised
};

// A new image list of the images above, owned by Owner.
ui::TImageList* CreateItemsImageList(ui::TComponent* Owner);
// A new image list of one image, 12 x 12: the mark of the wizard's current step.
ui::TImageList* CreateStepImageList(ui::TComponent* Owner);

}  // namespace qb
