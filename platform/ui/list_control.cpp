#include "platform/ui/list_control.h"

#include "platform/rtl/format.h"
#include "platform/ui/image_list.h"

namespace qb::ui {

TCustomListControl::TCustomListControl(TComponent* owner) : TWinControl(owner, true) {
  items_.OnChange = [this] { ItemsChanged(); };
}

void TCustomListControl::ItemsChanged() {
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  Changed();
}

void TCustomListControl::SetItemIndex(int index) {
  Assign(itemIndex_, index < 0 || index >= items_.Count() ? -1 : index);
}

void TCustomListControl::SetItemHeight(int height) { Assign(itemHeight_, height); }

void TCustomListControl::SetImages(TImageList* images) {
  if (Assign(images_, images) && images_) images_->FreeNotification(this);
}

void TCustomListControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == images_) {
    images_ = nullptr;
    Changed();
  }
}

int TCustomListControl::ItemIcon(int index) const { return OnGetItemIcon ? OnGetItemIcon(index) : -1; }

std::string TCustomListControl::ItemText(int index) const {
  return OnGetItemText ? OnGetItemText(index) : items_.Strings(index);
}

bool TCustomListControl::ItemGreyed(int index) const { return OnGetItemGreyed && OnGetItemGreyed(index); }

void TCustomListControl::Select(int index) {
  if (index < 0 || index >= items_.Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  SetItemIndex(index);
  UserSelected();
}

}  // namespace qb::ui
